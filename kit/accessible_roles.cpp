/*
 * Supplies Qt's accessibility layer with custom interfaces for sliders, radio buttons, tab bars,
 * plain windows and the application. Install() registers Factory, which Qt asks for an interface
 * by class name and which returns null for whatever it leaves to others. The tab bar and the
 * application put extra children after or before those of their base class, so their childCount,
 * child and indexOfChild must agree on one numbering. Tabs have no widget of their own, so the bar
 * creates an interface for each on demand and deletes them when it goes.
 */
#include "kit/accessible_roles.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QWindow>
#include <mutex>

namespace kestrava::kit {

namespace {

// "&&" is parked as a control character while single ampersands are removed, then comes back as
// one: "Save && &Exit" becomes "Save & Exit".
QString WithoutMnemonic(QString text) {
  text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// The menus shown now, in the order of the application's top-level widgets.
QList<QMenu*> OpenMenus() {
  // Built afresh on each call, so a menu's position can change as other menus open or close.
  QList<QMenu*> menus;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(widget);
    if (menu && menu->isVisible()) menus.push_back(menu);
  }
  return menus;
}

// One tab of a tab bar, by its index.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes, the action part lies at a different address from
    // the object itself, and the caller gets only a void pointer.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  // The index is a position, not a particular tab: after a removal the object describes whichever
  // tab moved into that place, or turns invalid when none did.
  bool isValid() const override { return bar_ && index_ < bar_->count(); }
  // A tab is no QObject, so callers have to rely on isValid() and parent() instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::PageTab; }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    // Starts from the bar's state, so flags not set below carry over from it.
    if (QAccessibleInterface* bar = parent()) s = bar->state();
    const bool current = index_ == bar_->currentIndex();
    s.selectable = true;
    s.selected = current;
    s.focusable = true;
    // Keyboard focus belongs to the bar as a whole; only its current tab reports it.
    s.focused = current && bar_->hasFocus();
    s.disabled = !bar_->isTabEnabled(index_);
    s.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
    return s;
  }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name: {
        const QString name = bar_->accessibleTabName(index_);
        return name.isEmpty() ? WithoutMnemonic(bar_->tabText(index_)) : name;
      }
      case QAccessible::Description:
        return bar_->tabToolTip(index_);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = bar_->tabRect(index_);
    // tabRect() is relative to the bar, while accessibility tools expect screen coordinates.
    return QRect(bar_->mapToGlobal(local.topLeft()), local.size());
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& actionName) override {
    if (isValid() && actionName == pressAction()) bar_->setCurrentIndex(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Becomes null when the bar is destroyed, which makes isValid() false instead of leaving a
  // dangling pointer.
  QPointer<QTabBar> bar_;
  int index_;
};

// Qt calls this with the object's own class name and then with those of its base classes until an
// interface comes back, so a subclass of QSlider is also served by the "QSlider" case. A matching
// name is also what makes the static casts correct.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (object == QCoreApplication::instance() && className == QLatin1String("QApplication")) {
    return new ApplicationAccessible;
  }
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (className == QLatin1String("QSlider")) {
    return new SliderAccessible(static_cast<QSlider*>(widget));
  }
  if (className == QLatin1String("QRadioButton")) {
    return new RadioButtonAccessible(static_cast<QRadioButton*>(widget));
  }
  if (className == QLatin1String("QTabBar"))
    return new TabBarAccessible(static_cast<QTabBar*>(widget));
  // Reached only by widgets of no more particular class: a top-level one is a window.
  if (className == QLatin1String("QWidget") && widget->isWindow()) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  // Null lets Qt go on to the other factories and then to the next base class.
  return nullptr;
}

}  // namespace

// The once flag keeps repeated calls, such as one for every form, from installing the factory
// again.
void AccessibleRoles::Install() {
  static std::once_flag installed;
  // Factories installed later are asked first: ours before Qt's own.
  std::call_once(installed, [] { QAccessible::installFactory(Factory); });
}

// --- slider --------------------------------------------------------------------------------

SliderAccessible::SliderAccessible(QAbstractSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider) {}

QAbstractSlider* SliderAccessible::Slider() const {
  return static_cast<QAbstractSlider*>(widget());
}

void* SliderAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The base class does not offer the value interface, so without this line tools could neither
  // read nor set the slider's number.
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString SliderAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Value) return QString::number(Slider()->value());
  return QAccessibleWidget::text(t);
}

QVariant SliderAccessible::currentValue() const { return Slider()->value(); }

void SliderAccessible::setCurrentValue(const QVariant& value) {
  QAbstractSlider* slider = Slider();
  // With a range of 0 to 100, a request for 150 becomes 100; a value that does not convert to a
  // number counts as 0 before it is bounded.
  const int target = qBound(slider->minimum(), value.toInt(), slider->maximum());
  // Both are compared because, without tracking, the position can run ahead of the value during a
  // drag.
  if (target == slider->value() && target == slider->sliderPosition()) return;
  if (slider->hasTracking()) {
    // A tracking slider runs its move action itself when the position changes.
    slider->setSliderPosition(target);
  } else {
    // Without tracking, a new position leaves the value as it was. The action then emits
    // actionTriggered and takes the position over as the value, so the order of these two calls
    // matters.
    slider->setSliderPosition(target);
    slider->triggerAction(QAbstractSlider::SliderMove);
  }
}

QVariant SliderAccessible::maximumValue() const { return Slider()->maximum(); }
QVariant SliderAccessible::minimumValue() const { return Slider()->minimum(); }
QVariant SliderAccessible::minimumStepSize() const { return Slider()->singleStep(); }

// --- radio button --------------------------------------------------------------------------

RadioButtonAccessible::RadioButtonAccessible(QAbstractButton* button)
    : QAccessibleWidget(button, QAccessible::RadioButton) {
  // Lets Qt report objects connected to this signal as controlled by the button.
  addControllingSignal(QLatin1String("toggled(bool)"));
}

QAbstractButton* RadioButtonAccessible::Button() const {
  return static_cast<QAbstractButton*>(widget());
}

QAccessible::State RadioButtonAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  // Set here regardless of what the base class reports, so the checked flag has a meaning for
  // tools.
  s.checkable = true;
  s.checked = Button()->isChecked();
  if (Button()->isDown()) s.pressed = true;
  return s;
}

QString RadioButtonAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name) {
    const QString name = widget()->accessibleName();
    return name.isEmpty() ? WithoutMnemonic(Button()->text()) : name;
  }
  return QAccessibleWidget::text(t);
}

QStringList RadioButtonAccessible::actionNames() const {
  QStringList names;
  // Toggle comes ahead of the inherited actions and is left out while the button is disabled,
  // matching doAction(), which then ignores every request.
  if (widget()->isEnabled()) names << toggleAction();
  return names + QAccessibleWidget::actionNames();
}

void RadioButtonAccessible::doAction(const QString& actionName) {
  if (!widget()->isEnabled()) return;
  if (actionName == toggleAction() || actionName == pressAction()) {
    // A click, unlike setChecked(), also emits pressed, released and clicked, so handlers run as
    // they do for the mouse.
    Button()->click();
  } else {
    QAccessibleWidget::doAction(actionName);
  }
}

// --- tab bar -------------------------------------------------------------------------------

TabBarAccessible::TabBarAccessible(QTabBar* bar)
    : QAccessibleWidget(bar, QAccessible::PageTabList) {}

// Qt's registry holds the tab interfaces under their ids, so they are removed there, not with a
// plain delete.
TabBarAccessible::~TabBarAccessible() {
  for (const auto& [index, id] : tabIds_) QAccessible::deleteAccessibleInterface(id);
}

QTabBar* TabBarAccessible::Bar() const { return static_cast<QTabBar*>(widget()); }

int TabBarAccessible::TabCount() const { return Bar()->count(); }

// Tabs come first, then child widgets: with 3 tabs and 2 widgets there are 5 children, and index 3
// is widget 0.
int TabBarAccessible::childCount() const { return TabCount() + QAccessibleWidget::childCount(); }

QAccessibleInterface* TabBarAccessible::child(int index) const {
  if (index < 0) return nullptr;
  if (index >= TabCount()) return QAccessibleWidget::child(index - TabCount());
  // Created on first request and kept by index. An entry stays when its tab is removed, reports
  // itself invalid, and serves again if the bar grows back to that index.
  auto found = tabIds_.find(index);
  if (found == tabIds_.end()) {
    found = tabIds_
                .emplace(index,
                         QAccessible::registerAccessibleInterface(new TabAccessible(Bar(), index)))
                .first;
  }
  return QAccessible::accessibleInterface(found->second);
}

int TabBarAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (const auto& [index, id] : tabIds_) {
    // Only tabs already handed out by child() can match; one past the current count is no longer a
    // child.
    if (QAccessible::accessibleInterface(id) == child) return index < TabCount() ? index : -1;
  }
  const int widgetIndex = QAccessibleWidget::indexOfChild(child);
  return widgetIndex < 0 ? -1 : TabCount() + widgetIndex;
}

// --- application ---------------------------------------------------------------------------

int ApplicationAccessible::childCount() const {
  return QAccessibleApplication::childCount() + static_cast<int>(OpenMenus().size());
}

// Open menus are numbered after the windows: with 2 windows and 1 menu, index 2 is the menu and
// index 3 gives null.
QAccessibleInterface* ApplicationAccessible::child(int index) const {
  const int windows = QAccessibleApplication::childCount();
  if (index < windows) return QAccessibleApplication::child(index);
  const QList<QMenu*> menus = OpenMenus();
  const qsizetype menu = index - windows;
  return menu < menus.size() ? QAccessible::queryAccessibleInterface(menus[menu]) : nullptr;
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const int window = QAccessibleApplication::indexOfChild(child);
  if (window >= 0 || !child) return window;
  // An interface without a menu behind it casts to null, which is not in the list and so ends as
  // -1.
  const qsizetype menu = OpenMenus().indexOf(qobject_cast<QMenu*>(child->object()));
  return menu < 0 ? -1 : QAccessibleApplication::childCount() + static_cast<int>(menu);
}

}  // namespace kestrava::kit
