// The animated picture, driven tick by tick: the frames of the in- and out-animation around a
// hover, autorun's timing, and a tick timer that runs only while there is something to count.
#include "ui/s_anim_img.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <string>
#include <vector>

#include "tests/support/skin_images.h"

namespace kestrava::ui {
namespace {

// Drives SAnimImg with strips whose frames are plain, distinct colours, so a single pixel tells
// which frame was painted. SetUp registers the strips under the names "in" and "out", Configure
// gives those names to the image, and Enter, Leave and Tick then move it by hand, so nothing waits
// for real time or a real mouse. Results come back as state and frame through Run, or as a colour
// through Shown.
const QColor kIn[] = {QColor(10, 0, 0), QColor(20, 0, 0), QColor(30, 0, 0)};
const QColor kOut[] = {QColor(0, 10, 0), QColor(0, 20, 0)};
constexpr QSize kFrame(10, 10);
constexpr int kTicksPerFrame = 2;  // interval 20 ms

class SAnimImgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_.Add("in", testing::SkinImages::Strip(kFrame, {kIn[0], kIn[1], kIn[2]}));
    skin_.Add("out", testing::SkinImages::Strip(kFrame, {kOut[0], kOut[1]}));
  }

  // Properties go in as strings. The resize comes last because the size hint follows from the
  // animations named before it. An autorun of "-1" turns autorun off; the other values used here
  // are seconds.
  static void Configure(SAnimImg& image, const char* autorun) {
    image.setProperty("interval", "20");
    image.setProperty("ani_in", "in");
    image.setProperty("ani_out", "out");
    image.setProperty("autorun", autorun);
    image.resize(image.sizeHint());
  }

  static void Enter(SAnimImg& image) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&image, &enter);
  }
  static void Leave(SAnimImg& image) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&image, &leave);
  }

  // "state:frame" after each of `ticks` ticks.
  static std::vector<std::string> Run(SAnimImg& image, int ticks) {
    std::vector<std::string> seen;
    for (int i = 0; i < ticks; ++i) {
      image.Tick();
      // State 0 is still, 1 plays in and 2 plays out. Falling still does not reset the frame
      // number, so a run ends at "0:1" while the picture is the first in-frame.
      seen.push_back(std::to_string(image.CurrentState()) + ":" + std::to_string(image.Frame()));
    }
    return seen;
  }

  // Black is no frame's colour and the window background is left out, so an image that paints
  // nothing cannot pass for a frame.
  static QColor Shown(SAnimImg& image) {
    QImage picture(image.size(), QImage::Format_ARGB32);
    picture.fill(Qt::black);
    image.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture.pixelColor(5, 5);
  }

  testing::SkinImages skin_;
};

TEST_F(SAnimImgTest, PlaysInOnHoverHoldsTheLastFrameAndPlaysOutAfterLeaving) {
  SAnimImg image;
  Configure(image, "-1");
  EXPECT_EQ(image.sizeHint(), kFrame);
  EXPECT_EQ(Shown(image), kIn[0]);
  Run(image, 10);
  EXPECT_EQ(image.CurrentState(), SAnimImg::kStill);  // nothing plays by itself

  Enter(image);
  EXPECT_EQ(Run(image, 8),
            (std::vector<std::string>{"1:0", "1:1", "1:1", "1:2", "1:2", "1:2", "1:2", "1:2"}));
  EXPECT_EQ(Shown(image), kIn[2]);
  Leave(image);
  EXPECT_EQ(Run(image, 6), (std::vector<std::string>{"1:2", "2:0", "2:0", "2:1", "2:1", "0:1"}));
  EXPECT_EQ(Shown(image), kIn[0]);  // still again
}

TEST_F(SAnimImgTest, LeavingEarlyLetsTheInAnimationFinishFirst) {
  SAnimImg image;
  Configure(image, "-1");
  Enter(image);
  image.Tick();
  Leave(image);
  EXPECT_EQ(Run(image, 9), (std::vector<std::string>{"1:1", "1:1", "1:2", "1:2", "2:0", "2:0",
                                                     "2:1", "2:1", "0:1"}));
  EXPECT_EQ(Shown(image), kIn[0]);
}

TEST_F(SAnimImgTest, PaintsTheFrameOfTheAnimationPlaying) {
  SAnimImg image;
  Configure(image, "-1");
  Enter(image);
  Run(image, kTicksPerFrame);
  EXPECT_EQ(Shown(image), kIn[1]);
  Leave(image);
  Run(image, 2 * kTicksPerFrame + kTicksPerFrame);
  EXPECT_EQ(image.CurrentState(), SAnimImg::kPlayingOut);
  EXPECT_EQ(Shown(image), kOut[1]);
}

TEST_F(SAnimImgTest, AutorunStartsAfterItsDelayAndAgainAfterEachRun) {
  SAnimImg image;
  Configure(image, "2");
  constexpr int kDelayTicks = 2000 / SAnimImg::kTickMs;
  constexpr int kRunTicks = 3 * kTicksPerFrame;  // three in-frames, no out-animation
  std::vector<int> starts;
  // With a 10 ms tick the delay is 200 ticks and a run is 6. The first start falls on tick 200,
  // its run ends on 206, and 199 more ticks bring the second start on 405, inside the loop's 413.
  for (int tick = 1; tick <= 2 * (kDelayTicks + kRunTicks) + 1; ++tick) {
    const SAnimImg::State before = image.CurrentState();
    image.Tick();
    if (before == SAnimImg::kStill && image.CurrentState() == SAnimImg::kPlayingIn) {
      starts.push_back(tick);
    }
  }
  // The tick that ends a run already counts toward the next delay.
  EXPECT_EQ(starts, (std::vector<int>{kDelayTicks, 2 * kDelayTicks + kRunTicks - 1}));
}

TEST_F(SAnimImgTest, TicksOnlyWhileShownAndSomethingIsCounted) {
  QWidget window;
  auto* idle = new SAnimImg(&window);
  Configure(*idle, "-1");
  auto* autorun = new SAnimImg(&window);
  Configure(*autorun, "1");
  EXPECT_FALSE(autorun->IsTicking());  // not shown yet
  window.show();
  EXPECT_FALSE(idle->IsTicking());
  EXPECT_TRUE(autorun->IsTicking());

  Enter(*idle);
  EXPECT_TRUE(idle->IsTicking());
  Leave(*idle);
  for (int i = 0; i < 100 && idle->CurrentState() != SAnimImg::kStill; ++i) idle->Tick();
  EXPECT_EQ(idle->CurrentState(), SAnimImg::kStill);
  EXPECT_FALSE(idle->IsTicking());

  window.hide();
  EXPECT_FALSE(autorun->IsTicking());
  EXPECT_TRUE(autorun->AutorunPending());
}

TEST_F(SAnimImgTest, NumbersAreDecimalOrHexAndBadOnesKeepTheDefault) {
  SAnimImg image;
  image.setProperty("interval", "0x1E");
  EXPECT_EQ(image.property("interval").toString(), "30");
  ::testing::internal::CaptureStderr();
  image.setProperty("interval", "fast");
  const std::string said = ::testing::internal::GetCapturedStderr();
  // A bad number brings back the default of 50, not the 30 set just before.
  EXPECT_EQ(image.property("interval").toString(), "50");
  EXPECT_NE(said.find("fast"), std::string::npos) << said;
}

}  // namespace
}  // namespace kestrava::ui
