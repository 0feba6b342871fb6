// The animated tab control: to code it is a tab widget whose selection and signal follow at
// once; the switch animation ends by itself; the tab heads sit on their background skin.
#include "ui/s_tab_ctrl2.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "tests/support/skin_images.h"
#include "ui/s_tab_page2.h"

namespace kestrava::ui {
namespace {

constexpr int kAnimationLimitMs = 5000;

TEST(STabCtrl2Test, SelectsAndReportsLikeATabWidgetWhileTheSwitchIsDrawn) {
  STabCtrl2 tabs;
  auto* first = new STabPage2;
  first->setProperty("ani_out", "fade");
  auto* second = new STabPage2;
  second->setProperty("ani_in", "slide_left");
  tabs.addTab(first, "One");
  tabs.addTab(second, "Two");
  tabs.resize(300, 200);
  tabs.show();

  QTabWidget* plain = qobject_cast<QTabWidget*>(&tabs);
  ASSERT_NE(plain, nullptr);
  QSignalSpy changed(plain, &QTabWidget::currentChanged);
  plain->setCurrentIndex(1);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  EXPECT_EQ(plain->currentWidget(), second);
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(tabs.IsAnimating());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tabs.IsAnimating(); }, kAnimationLimitMs));

  // A click on a tab head goes the same way.
  tabs.tabBar()->setCurrentIndex(0);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(plain->currentIndex(), 0);
}

TEST(STabCtrl2Test, PagesWithoutAnimationsSwitchAtOnce) {
  STabCtrl2 tabs;
  tabs.addTab(new STabPage2, "One");
  tabs.addTab(new QWidget, "Plain");
  tabs.show();
  tabs.setCurrentIndex(1);
  EXPECT_FALSE(tabs.IsAnimating());
}

TEST(STabCtrl2Test, UnknownAnimationNamesAreReportedAndIgnored) {
  ::testing::internal::CaptureStderr();
  STabPage2 page;
  page.setProperty("ani_in", "spin");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(page.InMotion(), STabPage2::Motion::kNone);
  EXPECT_NE(said.find("spin"), std::string::npos) << said;
  page.setProperty("ani_in", "Slide_Up");
  EXPECT_EQ(page.InMotion(), STabPage2::Motion::kSlideUp);
}

TEST(STabCtrl2Test, TabHeadsSitOnTheirBackgroundSkin) {
  testing::SkinImages skin;
  skin.Add("head", testing::SkinImages::Strip(QSize(10, 10), {QColor(Qt::magenta)}));
  STabCtrl2 tabs;
  tabs.setProperty("tabHeadBgSkin", "head");
  tabs.addTab(new QWidget, "One");
  tabs.resize(400, 200);
  tabs.show();
  const QRect bar = tabs.tabBar()->geometry();
  ASSERT_LT(bar.right(), 380);  // room right of the only tab
  QImage picture(tabs.size(), QImage::Format_ARGB32);
  picture.fill(Qt::black);
  tabs.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(picture.pixelColor(390, bar.center().y()), QColor(Qt::magenta));
}

}  // namespace
}  // namespace kestrava::ui
