// The end of the event loop answers every waiting box, so this case has a program of its own.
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

TEST(MessageBoxShutdown, AThreadWaitingWhenTheEventLoopEndsGetsCancelAndSoDoLaterOnes) {
  struct Result {
    std::atomic<bool> done{false};
    std::optional<Answer> answer;
  };
  auto result = std::make_shared<Result>();
  std::thread worker([result] {
    result->answer = MessageBox::Ask(nullptr, QStringLiteral("Upgrading, can't quit"), QStringLiteral("Warning!"),
                                     MessageBox::Buttons::Ok);
    result->done = true;
  });
  // The program ends its loop once the box is up, as when the window goes away meanwhile.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [] {
    if (testing::FindVisibleWindow(QString::fromUtf8(MessageBox::kObjectName))) QApplication::quit();
  });
  poll.start(5);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QApplication::exit(1); });
  limit.start(std::chrono::seconds(10));
  EXPECT_EQ(QApplication::exec(), 0) << "the box never came up";

  // No event loop runs any more: the waiting thread must not hang.
  if (!testing::WaitUntil([&] { return result->done.load(); })) {
    worker.detach();
    FAIL() << "the asking thread still waits";
  }
  worker.join();
  EXPECT_EQ(result->answer, Answer::Cancel);

  std::optional<Answer> later;
  std::thread another([&] {
    later = MessageBox::Ask(nullptr, QStringLiteral("x"), QStringLiteral("Warning!"), MessageBox::Buttons::Ok);
  });
  another.join();
  EXPECT_EQ(later, Answer::Cancel);
  EXPECT_EQ(MessageBox::Ask(nullptr, QStringLiteral("x"), QStringLiteral("Warning!"), MessageBox::Buttons::Ok),
            Answer::Cancel)
      << "nor on the UI thread";
}

}  // namespace
}  // namespace kestrava::kit
