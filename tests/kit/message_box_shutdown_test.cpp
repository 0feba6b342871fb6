// The end of the event loop answers every box still asked for, so these cases have a program of
// their own. Run as one program, the first case must come first: after it, no box is shown any
// more.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "kit/message_box.h"
#include "tests/support/qt_wait.h"

namespace kestrava::kit {
namespace {

using Answer = MessageBox::Answer;

constexpr std::chrono::seconds kLoopLimit{10};
constexpr int kLoopTimedOut = 1;

// A worker's question, and whether it came back.
struct Question {
  std::atomic<bool> done{false};
  std::optional<Answer> answer;
};

std::thread Ask(std::shared_ptr<Question> question) {
  return std::thread([question] {
    question->answer = MessageBox::Ask(nullptr, QStringLiteral("Upgrading, can't quit"),
                                       QStringLiteral("Warning!"), MessageBox::Buttons::Ok);
    question->done = true;
  });
}

// Joins the worker once it has its answer; a worker that never gets one is left behind.
bool Answered(std::thread& worker, const std::shared_ptr<Question>& question) {
  if (!testing::WaitUntil([&] { return question->done.load(); })) {
    worker.detach();
    return false;
  }
  worker.join();
  return true;
}

TEST(MessageBoxShutdown, AThreadWaitingWhenTheEventLoopEndsGetsCancel) {
  auto question = std::make_shared<Question>();
  std::thread worker = Ask(question);
  // The program ends its loop while the box is up, as when its window goes away meanwhile.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [] {
    if (testing::FindVisibleWindow(QString::fromUtf8(MessageBox::kObjectName)))
      QApplication::quit();
  });
  poll.start(5);
  QTimer::singleShot(kLoopLimit, [] { QApplication::exit(kLoopTimedOut); });
  EXPECT_EQ(QApplication::exec(), 0) << "the box never came up";

  ASSERT_TRUE(Answered(worker, question)) << "the asking thread still waits";
  EXPECT_EQ(question->answer, Answer::Cancel);
}

TEST(MessageBoxShutdown, AThreadAskingAfterTheEventLoopEndedGetsCancel) {
  QTimer::singleShot(0, [] { QApplication::quit(); });
  QTimer::singleShot(kLoopLimit, [] { QApplication::exit(kLoopTimedOut); });
  ASSERT_EQ(QApplication::exec(), 0);

  // Nobody takes the UI thread's events any more; the first question of any worker must not hang.
  auto question = std::make_shared<Question>();
  std::thread worker = Ask(question);
  ASSERT_TRUE(Answered(worker, question)) << "the asking thread still waits";
  EXPECT_EQ(question->answer, Answer::Cancel);
  EXPECT_EQ(MessageBox::Ask(nullptr, QStringLiteral("x"), QStringLiteral("Warning!"),
                            MessageBox::Buttons::Ok),
            Answer::Cancel)
      << "nor is a box shown on the UI thread";
}

}  // namespace
}  // namespace kestrava::kit
