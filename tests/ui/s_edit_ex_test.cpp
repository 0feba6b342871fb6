// The event rows' edit box: Enter raises keyEnter and is not typed, left clicks neither move the
// caret nor select, and a click wakes a box that was disabled on its own.
#include "ui/s_edit_ex.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace kestrava::ui {
namespace {

TEST(SEditExTest, EnterRaisesKeyEnterOnceAndTypesNothing) {
  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SEditEx edit;
    edit.setText("12");
    QSignalSpy keyEnter(&edit, &SEditEx::keyEnter);
    QSignalSpy returnPressed(&edit, &QLineEdit::returnPressed);
    QTest::keyClick(&edit, c.key, c.modifiers);
    EXPECT_EQ(keyEnter.count(), 1);
    EXPECT_EQ(returnPressed.count(), 0);  // goes no further
    EXPECT_EQ(edit.text(), "12");
  }
}

TEST(SEditExTest, OtherKeysAreTyped) {
  SEditEx edit;
  QSignalSpy keyEnter(&edit, &SEditEx::keyEnter);
  QTest::keyClicks(&edit, "30");
  EXPECT_EQ(edit.text(), "30");
  EXPECT_EQ(keyEnter.count(), 0);
}

TEST(SEditExTest, ClicksNeitherMoveTheCaretNorSelect) {
  SEditEx edit;
  edit.resize(200, 30);
  edit.setText("hello world");
  edit.setCursorPosition(0);
  const QPoint nearEnd(190, 15);
  QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, nearEnd);
  EXPECT_EQ(edit.cursorPosition(), 0);
  QTest::mouseDClick(&edit, Qt::LeftButton, Qt::NoModifier, nearEnd);
  EXPECT_EQ(edit.selectedText(), "");
  EXPECT_EQ(edit.cursorPosition(), 0);
}

TEST(SEditExTest, AClickEnablesABoxDisabledOnItsOwnButNotUnderADisabledParent) {
  QWidget parent;
  auto* edit = new SEditEx(&parent);
  edit->resize(100, 30);
  edit->setEnabled(false);
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_TRUE(edit->isEnabled());

  parent.setEnabled(false);
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_FALSE(edit->isEnabled());
}

}  // namespace
}  // namespace kestrava::ui
