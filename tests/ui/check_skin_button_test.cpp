// The skinned check box and radio button: which state of the check skin shows, where the icon
// and the caption go, and the "iconPos" text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include "tests/support/skin_images.h"
#include "ui/s_check_box_ex.h"
#include "ui/s_radio_box_ex.h"

namespace kestrava::ui {
namespace {

// Each state gets a colour of its own, so a single pixel read back tells which state was drawn.
// None of them is black, the colour Render fills with, so an unpainted spot cannot pass for a
// state.
const QColor kNormal(0x40, 0x40, 0x40);
const QColor kHover(Qt::green);
const QColor kPushed(Qt::blue);
const QColor kChecked(Qt::red);
const QColor kIcon(Qt::yellow);
constexpr QSize kState(20, 20);

template <class Button>
class CheckSkinButtonTest : public ::testing::Test {
 protected:
  // The order of the colours in the strip is the order in which the buttons read their states:
  // normal, hover, pushed, checked. The expected colours below rest on it.
  void SetUp() override {
    skin_.Add("check", testing::SkinImages::Strip(kState, {kNormal, kHover, kPushed, kChecked}));
    skin_.Add("icon", testing::SkinImages::Strip(QSize(8, 8), {kIcon}));
  }

  // The event goes straight to the widget because the tests do not show it, so no real pointer can
  // enter it. sendEvent returns after delivery, so the state is current for the next Render.
  static void Hover(QWidget& w, bool in) {
    if (in) {
      QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QCoreApplication::sendEvent(&w, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(&w, &leave);
    }
  }

  // DrawChildren without DrawWindowBackground keeps the palette's background out of the picture:
  // what the widget does not paint stays black.
  static QImage Render(QWidget& w) {
    QImage picture(w.size(), QImage::Format_ARGB32);
    picture.fill(Qt::black);
    w.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
  }

  testing::SkinImages skin_;
};

using Buttons = ::testing::Types<SCheckBoxEx, SRadioBoxEx>;
TYPED_TEST_SUITE(CheckSkinButtonTest, Buttons);

TYPED_TEST(CheckSkinButtonTest, CheckSkinStateFollowsPushedThenHoverThenChecked) {
  struct Case {
    const char* what;
    bool checked, hover, pushed;
    QColor shown;
  };
  const Case cases[] = {
      {"idle", false, false, false, kNormal},
      {"checked", true, false, false, kChecked},
      {"checked under the mouse", true, true, false, kHover},
      {"under the mouse", false, true, false, kHover},
      {"held down", false, true, true, kPushed},
      {"checked and held down", true, true, true, kPushed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypeParam button;
    button.setProperty("skin", "check");
    button.setProperty("skinStates", 4);
    // The size hint is that of one state, not of the whole strip of four.
    EXPECT_EQ(button.sizeHint(), kState);
    button.resize(button.sizeHint());
    button.setChecked(c.checked);
    this->Hover(button, c.hover);
    button.setDown(c.pushed);
    EXPECT_EQ(this->Render(button).pixelColor(10, 10), c.shown);
  }
}

TYPED_TEST(CheckSkinButtonTest, IconSitsAtItsPositionAndTheCaptionAfterIt) {
  TypeParam button;
  button.setProperty("skin", "check");  // four square states: no count needed
  button.setProperty("iconSkin", "icon");
  // Spaces and hexadecimal are accepted, so this is (30, 2). The 8 x 8 icon then covers x 30 to 37
  // and y 2 to 9, which puts x = 33 on it and x = 29 and 39 on either side.
  button.setProperty("iconPos", "30, 0x2");
  button.setProperty("textX", "4");
  button.setText("MMMM");
  button.resize(160, 20);
  const QImage picture = this->Render(button);
  EXPECT_EQ(picture.pixelColor(33, 5), kIcon);
  EXPECT_EQ(picture.pixelColor(29, 5), kNormal);
  EXPECT_EQ(picture.pixelColor(39, 5), kNormal);
  // The caption starts after textX + the icon's x + the icon's width = 42.
  int firstTextColumn = -1;
  // Searches column by column for the first pixel that is neither skin nor icon. The break leaves
  // only the inner loop; the outer one ends through its own condition. With no caption drawn the
  // result stays -1 and fails the lower bound.
  for (int x = 0; x < picture.width() && firstTextColumn < 0; ++x) {
    for (int y = 0; y < picture.height(); ++y) {
      const QColor c = picture.pixelColor(x, y);
      if (c != kNormal && c != kIcon) {
        firstTextColumn = x;
        break;
      }
    }
  }
  EXPECT_GE(firstTextColumn, 42);
  // The upper bound leaves room for the blank margin of the first glyph, which depends on the
  // font.
  EXPECT_LT(firstTextColumn, 60);
}

TEST(CheckSkinExtensionTest, IconPosIsTwoNumbers) {
  struct Case {
    const char* text;
    QPoint pos;
  };
  const Case cases[] = {{"5,6", {5, 6}},
                        {" 0x10 , -2 ", {16, -2}},
                        {"7", {0, 0}},
                        {"a,b", {0, 0}},
                        {"1,2,3", {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new extension for each text, so a rejected one shows the default (0, 0) and not the
    // position of the case before.
    CheckSkinExtension extension("test");
    ::testing::internal::CaptureStderr();
    extension.SetIconPosText(c.text);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(extension.IconPos(), c.pos);
    // Here (0, 0) stands for "rejected", and exactly those cases must write a message. A valid
    // "0,0" would not fit into this table.
    EXPECT_EQ(said.empty(), c.pos != QPoint(0, 0)) << said;
  }
}

}  // namespace
}  // namespace kestrava::ui
