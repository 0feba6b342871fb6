// What assistive technology (screen readers, voice control, AT-SPI scripts) is told about the
// kit's windows and controls where Qt's own accessibility says too little or acts too little:
// - a top-level plain widget is a window carrying its title, not an anonymous filler;
// - a slider set through its value interface moves as a drag or an arrow key moves it, so the
//   program hears a user's move (a value the program sets itself still raises nothing);
// - the tabs of a tab bar say which one is selected;
// - a radio button is a radio button even where its group keeps the exclusivity itself;
// - a menu that is open is a child of the application, as a window is, so that its entries are
//   in the tree while it shows.
#pragma once

#include <QAccessible>
#include <QAccessibleApplication>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <map>

class QAbstractButton;
class QAbstractSlider;
class QTabBar;

namespace kestrava::kit {

class AccessibleRoles {
 public:
  // Makes Qt build the interfaces below; once per process, after the application object exists
  // and before assistive technology first asks (Qt keeps an interface once built).
  static void Install();
};

// A slider whose value set through assistive technology is a user's move.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SliderAccessible(QAbstractSlider* slider);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text t) const override;

  QVariant currentValue() const override;
  // Moves the slider to the value (bounded to its range) as a drag does: its action runs once,
  // and then its value follows. The same value again does nothing.
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

 private:
  QAbstractSlider* Slider() const;
};

// A radio button, whatever its auto-exclusivity: its role, its checked state, and a click.
class RadioButtonAccessible : public QAccessibleWidget {
 public:
  explicit RadioButtonAccessible(QAbstractButton* button);

  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;

 private:
  QAbstractButton* Button() const;
};

// A tab bar whose tabs are children that say which one is selected, followed by its own child
// widgets (the scroll arrows).
class TabBarAccessible : public QAccessibleWidget {
 public:
  explicit TabBarAccessible(QTabBar* bar);
  ~TabBarAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

 private:
  QTabBar* Bar() const;
  int TabCount() const;

  // A tab keeps one identity for the tools while it exists.
  mutable std::map<int, QAccessible::Id> tabIds_;
};

// The application, with the menus that are open among its windows.
class ApplicationAccessible : public QAccessibleApplication {
 public:
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
};

}  // namespace kestrava::kit
