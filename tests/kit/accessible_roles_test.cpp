// What assistive technology sees and does through the kit's accessible interfaces, on Qt's
// offscreen platform: windows with titles, sliders moved as a user moves them, selected tabs,
// radio buttons whose group keeps the exclusivity, and open menus in the tree.
#include "kit/accessible_roles.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "tests/support/qt_wait.h"

namespace kestrava::kit {
namespace {

class AccessibleRolesTest : public ::testing::Test {
 protected:
  // Has to run before a widget is first queried, because Qt keeps the interface it creates for an
  // object. It runs again for each test in the same process, so repeated installation must do no
  // harm.
  void SetUp() override { AccessibleRoles::Install(); }
};

TEST_F(AccessibleRolesTest, ATopLevelWidgetIsAWindowCarryingItsTitle) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Kestrava"));
  // Owned by the window through its parent, which also makes it no top-level widget; that alone
  // decides between the two roles here.
  auto* part = new QWidget(&window);
  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->role(), QAccessible::Window);
  EXPECT_EQ(top->text(QAccessible::Name), QStringLiteral("Kestrava"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(part)->role(), QAccessible::Client)
      << "a part of a window stays a plain part";
}

TEST_F(AccessibleRolesTest, ASliderSetThroughItsValueMovesAsTheUserMovesIt) {
  QSlider slider(Qt::Horizontal);
  slider.setRange(0, 7);
  // actionTriggered is what Qt emits for a user's step or drag and not for a plain setValue, so it
  // tells the two apart.
  QSignalSpy moves(&slider, &QAbstractSlider::actionTriggered);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&slider);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Slider);
  QAccessibleValueInterface* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 7);

  // With tracking off, Qt lets the slider's position run ahead of its value during a drag. A value
  // set by assistive technology must take effect at once in both modes.
  for (bool tracking : {true, false}) {
    SCOPED_TRACE(tracking);
    slider.setTracking(tracking);
    // The second pass starts with the slider at 7, so going back to 1 makes the following 5 a real
    // change. Clearing the spy drops the signals of the pass before.
    slider.setValue(1);  // the program's own setting: no move
    moves.clear();
    value->setCurrentValue(5);
    EXPECT_EQ(moves.size(), 1) << "one move, as one step of a drag";
    EXPECT_EQ(slider.value(), 5);
    EXPECT_EQ(value->currentValue().toInt(), 5);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("5"));
    value->setCurrentValue(5);
    EXPECT_EQ(moves.size(), 1) << "the same value again moves nothing";
    // The range ends at 7, so 99 is cut to 7 and not refused.
    value->setCurrentValue(99);
    EXPECT_EQ(slider.value(), 7) << "bounded to the range";
  }
}

TEST_F(AccessibleRolesTest, TheTabsSayWhichIsSelectedAndCanBePressed) {
  QTabWidget tabs;
  // The ampersand marks the shortcut letter and must not show up in the accessible name, which is
  // expected as "Lighting".
  tabs.addTab(new QWidget, QStringLiteral("&Lighting"));
  tabs.addTab(new QWidget, QStringLiteral("Macros"));
  tabs.setCurrentIndex(1);
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs.tabBar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::PageTabList);
  ASSERT_GE(bar->childCount(), 2);
  QAccessibleInterface* first = bar->child(0);
  QAccessibleInterface* second = bar->child(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->role(), QAccessible::PageTab);
  EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Lighting"));
  // Parent and child must agree in both directions, as a client walks the tree either way.
  EXPECT_EQ(bar->indexOfChild(second), 1);
  EXPECT_EQ(second->parent(), bar);
  EXPECT_TRUE(first->state().selectable);
  EXPECT_FALSE(first->state().selected);
  EXPECT_TRUE(second->state().selected);

  // Pressing the tab has to switch the real widget; the states below are read again from the same
  // two interfaces and must follow it.
  first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(tabs.currentIndex(), 0);
  EXPECT_TRUE(first->state().selected);
  EXPECT_FALSE(second->state().selected);
  // A client may hold the pointer across a change of page, so asking again must give the same
  // object and not a new one.
  EXPECT_EQ(bar->child(0), first) << "a tab keeps its identity";
}

TEST_F(AccessibleRolesTest, RadioButtonsWhoseGroupKeepsTheExclusivityAreRadioButtons) {
  QWidget box;
  auto* rows = new QVBoxLayout(&box);
  auto* real = new QRadioButton(QStringLiteral("&Real delay"));
  auto* fixed = new QRadioButton(QStringLiteral("Fixed delay"));
  // A name set explicitly wins over the caption; the other button has none and falls back to its
  // caption without the ampersand.
  fixed->setAccessibleName(QStringLiteral("Record a fixed delay"));
  for (QRadioButton* option : {real, fixed}) {
    // Switches off Qt's own exclusivity, as in a group whose handler decides which button is
    // checked. The role must still be radio button.
    option->setAutoExclusive(false);
    rows->addWidget(option);
  }
  fixed->setChecked(true);
  QAccessibleInterface* realAccessible = QAccessible::queryAccessibleInterface(real);
  QAccessibleInterface* fixedAccessible = QAccessible::queryAccessibleInterface(fixed);
  ASSERT_TRUE(realAccessible && fixedAccessible);
  EXPECT_EQ(realAccessible->role(), QAccessible::RadioButton);
  EXPECT_EQ(realAccessible->text(QAccessible::Name), QStringLiteral("Real delay"));
  EXPECT_EQ(fixedAccessible->text(QAccessible::Name), QStringLiteral("Record a fixed delay"));
  EXPECT_TRUE(realAccessible->state().checkable);
  EXPECT_FALSE(realAccessible->state().checked);
  EXPECT_TRUE(fixedAccessible->state().checked);

  QSignalSpy clicks(real, &QAbstractButton::clicked);
  // Qt emits clicked for a click but not for setChecked, so the spy proves the action took the
  // user's route. No handler is connected here, so nothing unchecks the other button.
  realAccessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(clicks.size(), 1) << "as a click: the group's own handler decides";
  EXPECT_TRUE(realAccessible->state().checked);
}

TEST_F(AccessibleRolesTest, AnOpenMenuIsInTheTreeWhileItShows) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("owner"));
  window.show();
  auto* menu = new QMenu(&window);
  menu->addAction(QStringLiteral("Update firmware"));
  menu->addAction(QStringLiteral("Exit"));
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  ASSERT_NE(application, nullptr);
  // Looks the menu up by its object, not by a fixed position, since the owner window is among the
  // application's children too. Gives -1 when the menu is absent.
  auto menuIndex = [&] {
    for (int i = 0; i < application->childCount(); ++i) {
      QAccessibleInterface* child = application->child(i);
      if (child && child->object() == menu) return i;
    }
    return -1;
  };
  // The menu already exists with both actions, but until it is shown it must not be listed.
  EXPECT_EQ(menuIndex(), -1);

  menu->popup(QPoint(10, 10));
  ASSERT_TRUE(testing::WaitUntil([&] { return menu->isVisible(); }));
  const int index = menuIndex();
  ASSERT_GE(index, 0);
  QAccessibleInterface* open = application->child(index);
  EXPECT_EQ(application->indexOfChild(open), index);
  ASSERT_EQ(open->childCount(), 2);
  EXPECT_EQ(open->child(0)->text(QAccessible::Name), QStringLiteral("Update firmware"));
  EXPECT_EQ(open->child(1)->role(), QAccessible::MenuItem);

  menu->close();
  ASSERT_TRUE(testing::WaitUntil([&] { return !menu->isVisible(); }));
  // Closing hides the menu without destroying it, so it has to leave the tree by visibility alone.
  EXPECT_EQ(menuIndex(), -1);
}

}  // namespace
}  // namespace kestrava::kit
