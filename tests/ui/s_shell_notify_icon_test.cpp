// The notification-area icon: it shows the chosen state of its skin, a click hides or brings back
// the window it sits in, the menu's entries reach the window as command ids, and a menu that
// cannot be made is named.
#include "ui/s_shell_notify_icon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include "tests/support/skin_images.h"

namespace kestrava::ui {
namespace {

constexpr int kUpdateCommand = 1;
constexpr int kExitCommand = 6;

class SShellNotifyIconTest : public ::testing::Test {
 protected:
  void TearDown() override { SShellNotifyIcon::SetMenuLoader(nullptr); }
};

TEST_F(SShellNotifyIconTest, ShowsTheChosenStateOfItsSkin) {
  testing::SkinImages skin;
  skin.Add(QStringLiteral("tray"),
           testing::SkinImages::Strip(QSize(16, 16), {Qt::red, Qt::green, Qt::blue}));
  QWidget window;
  auto* icon = new SShellNotifyIcon(&window);
  icon->setProperty("icoStates", 3);
  icon->setProperty("deficoidx", QStringLiteral("1"));
  icon->setProperty("ico", QStringLiteral("tray"));
  auto shown = [&] { return icon->TrayIcon().pixmap(QSize(16, 16)).toImage(); };
  EXPECT_EQ(shown().size(), QSize(16, 16));
  EXPECT_EQ(shown().pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(shown().pixelColor(15, 15), QColor(Qt::green));

  icon->setProperty("deficoidx", QStringLiteral("7"));  // past the last: the last
  EXPECT_EQ(shown().pixelColor(8, 8), QColor(Qt::blue));
}

TEST_F(SShellNotifyIconTest, AClickHidesTheWindowOrBringsItBack) {
  QWidget window;
  auto* icon = new SShellNotifyIcon(&window);
  window.show();
  EXPECT_FALSE(icon->isVisible());  // takes no room in the window

  icon->Activate(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(window.isVisible());
  icon->Activate(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window.isVisible());
  icon->Activate(QSystemTrayIcon::Context);  // the menu's business, not the window's
  EXPECT_TRUE(window.isVisible());

  window.showMinimized();
  icon->Activate(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
}

TEST_F(SShellNotifyIconTest, MenuEntriesReachTheWindowAsCommandIds) {
  QWidget window;
  QString asked;
  SShellNotifyIcon::SetMenuLoader([&](const QString& name, QWidget* owner) {
    asked = name;
    auto* menu = new QMenu(owner);
    menu->addAction("Update")->setData(kUpdateCommand);
    menu->addAction("Exit")->setData(kExitCommand);
    menu->addAction("Label without a command");
    return menu;
  });
  auto* icon = new SShellNotifyIcon(&window);
  icon->setProperty("menu", "SMENU:menu_tray");
  EXPECT_EQ(asked, "SMENU:menu_tray");
  ASSERT_NE(icon->Menu(), nullptr);
  EXPECT_EQ(icon->Menu()->parent(), &window);

  QSignalSpy commands(icon, &SShellNotifyIcon::command);
  for (QAction* action : icon->Menu()->actions()) action->trigger();
  ASSERT_EQ(commands.count(), 2);
  EXPECT_EQ(commands.at(0).at(0).toInt(), kUpdateCommand);
  EXPECT_EQ(commands.at(1).at(0).toInt(), kExitCommand);
}

TEST_F(SShellNotifyIconTest, AMenuThatCannotBeMadeIsNamed) {
  QWidget window;
  auto* icon = new SShellNotifyIcon(&window);
  ::testing::internal::CaptureStderr();
  icon->setProperty("menu", "SMENU:nothing");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(icon->Menu(), nullptr);
  EXPECT_NE(said.find("SMENU:nothing"), std::string::npos) << said;
}

}  // namespace
}  // namespace kestrava::ui
