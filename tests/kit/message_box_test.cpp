/*
 * Puts questions through MessageBox::Ask and checks both the answer it returns and the box that
 * was on screen meanwhile. On the UI thread Ask returns only once the box is answered or closed,
 * so each test sets up its Answerer beforehand; that one acts from inside the box's own event loop
 * and leaves what it saw in shown. An empty shown means that no box was seen, which is why it is
 * checked before its fields are read. One test asks from a worker instead, and there this thread
 * has to keep running events.
 */
#include "kit/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>

#include "kit/translator_manager.h"
#include "tests/kit/test_skin.h"
#include "tests/support/message_box_answerer.h"
#include "tests/support/qt_wait.h"

namespace kestrava::kit {
namespace {

using Answer = MessageBox::Answer;
using Buttons = MessageBox::Buttons;
using testing::FindVisibleWindow;
using testing::WaitUntil;

using Answerer = testing::BoxAnswerer;

class MessageBoxTest : public testing::SkinFixture {};

TEST_F(MessageBoxTest, AskedOnTheUiThreadShowsTheSkinsBoxAndReturnsThePressedButton) {
  struct Case {
    Buttons buttons;
    const char* press;
    Answer answer;
    QStringList visible;
  } cases[] = {
      {Buttons::OkCancel, "OK", Answer::Ok, {QStringLiteral("OK"), QStringLiteral("Cancel")}},
      {Buttons::OkCancel,
       "Cancel",
       Answer::Cancel,
       {QStringLiteral("OK"), QStringLiteral("Cancel")}},
      {Buttons::Ok, "OK", Answer::Ok, {QStringLiteral("OK")}},
  };
  // A new Answerer for each case, so a box seen in an earlier case can't pass for this one's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    Answerer answerer{QString::fromUtf8(c.press)};
    const Answer answer = MessageBox::Ask(nullptr, QStringLiteral("All settings will be restored"),
                                          QStringLiteral("Warning"), c.buttons);
    ASSERT_TRUE(answerer.shown.has_value());
    EXPECT_TRUE(answerer.pressed);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(answerer.shown->fromSkin);
    EXPECT_EQ(answerer.shown->title, QStringLiteral("Warning"));
    EXPECT_EQ(answerer.shown->text, QStringLiteral("All settings will be restored"));
    EXPECT_EQ(answerer.shown->buttons, c.visible);
    // Without an owner the box has no parent and blocks the whole application; with one it blocks
    // only the owner's window, as the translated case below checks.
    EXPECT_EQ(answerer.shown->parent, nullptr);
    EXPECT_EQ(answerer.shown->modality, Qt::ApplicationModal);
  }
  EXPECT_EQ(FindVisibleWindow(QString::fromUtf8(MessageBox::kObjectName)), nullptr);
}

TEST_F(MessageBoxTest, ClosedWithoutAButtonItAnswersCancel) {
  for (Buttons buttons : {Buttons::Ok, Buttons::OkCancel}) {
    // No box carries this label, so nothing gets pressed. Cancel is expected even for Buttons::Ok,
    // which offers no Cancel button: callers must be ready for it whichever buttons they ask for.
    Answerer answerer{QStringLiteral("no such button")};
    EXPECT_EQ(MessageBox::Ask(nullptr, QStringLiteral("text"), QStringLiteral("Warning"), buttons),
              Answer::Cancel);
    EXPECT_TRUE(answerer.shown.has_value());
  }
}

TEST_F(MessageBoxTest, BelongsToItsOwnersWindowAndSpeaksItsLanguage) {
  std::unique_ptr<QWidget> form = LoadMain();
  form->show();
  QWidget* owner = form->findChild<QWidget*>(QStringLiteral("btn_upgrade"));
  TranslatorManager translator(*skin);
  ASSERT_TRUE(translator.Apply(QStringLiteral("translator:lang_cn")));

  // The button is named by its translated label, because that is what the box shows. Title and
  // text go into Ask in English and are expected in Chinese, so the caller doesn't translate them.
  Answerer answerer{QStringLiteral("取消")};
  EXPECT_EQ(MessageBox::Ask(owner, QStringLiteral("Please insert USB device"),
                            QStringLiteral("Warning!"), Buttons::OkCancel),
            Answer::Cancel);
  ASSERT_TRUE(answerer.shown.has_value());
  EXPECT_EQ(answerer.shown->title, QStringLiteral("警告！"));
  EXPECT_EQ(answerer.shown->text, QStringLiteral("请插入USB设备"));
  EXPECT_EQ(answerer.shown->buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
  EXPECT_EQ(answerer.shown->parent, form.get()) << "the owner's window, not the button";
  EXPECT_EQ(answerer.shown->modality, Qt::WindowModal);
  ASSERT_TRUE(translator.Apply(QStringLiteral("translator:lang_en")));
}

// Losing the skin changes only the look: title, text, buttons and answer stay as they are with it.
TEST_F(MessageBoxTest, WithoutTheSkinsLayoutItIsAPlainBoxWithTheSameButtons) {
  skin.reset();  // no current skin
  Answerer answerer{QStringLiteral("OK")};
  EXPECT_EQ(MessageBox::Ask(nullptr, QStringLiteral("Upgrading, can't quit"),
                            QStringLiteral("Warning!"), Buttons::Ok),
            Answer::Ok);
  ASSERT_TRUE(answerer.shown.has_value());
  EXPECT_FALSE(answerer.shown->fromSkin);
  EXPECT_EQ(answerer.shown->title, QStringLiteral("Warning!"));
  EXPECT_EQ(answerer.shown->text, QStringLiteral("Upgrading, can't quit"));
  EXPECT_EQ(answerer.shown->buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(MessageBoxTest, AskedFromAnotherThreadItIsShownOnTheUiThreadWhileTheAskerWaits) {
  // Shared with the worker, which holds its own reference: if it is detached, it may still write
  // here after the test has returned. The answer is stored before done is set, so whoever sees
  // done as true may read the answer.
  struct Result {
    std::atomic<bool> done{false};
    std::optional<Answer> answer;
  };
  auto result = std::make_shared<Result>();
  bool askerWaited = false;
  // The box runs its own event loop on this thread; the answerer's timer runs inside it.
  Answerer answerer{QStringLiteral("OK"), [&] { askerWaited = !result->done; }};
  std::thread worker([result] {
    result->answer = MessageBox::Ask(nullptr, QStringLiteral("Please insert USB device"),
                                     QStringLiteral("Warning!"), Buttons::OkCancel);
    result->done = true;
  });
  // Waiting has to keep this thread's event loop going, since the box is shown here. A plain
  // join() at this point would deadlock: the worker waits for the box, and this thread for the
  // worker.
  if (!WaitUntil([&] { return result->done.load(); })) {
    worker.detach();  // it waits for a box that never came or was never answered
    FAIL() << "the asking thread got no answer";
  }
  worker.join();
  ASSERT_TRUE(answerer.shown.has_value());
  EXPECT_EQ(answerer.shown->thread, QThread::currentThread());
  EXPECT_EQ(answerer.shown->text, QStringLiteral("Please insert USB device"));
  EXPECT_TRUE(askerWaited) << "the asking thread waited for the answer";
  EXPECT_EQ(result->answer, Answer::Ok);
}

}  // namespace
}  // namespace kestrava::kit
