/*
 * Connects the Qt signals of named controls to Emit, which packs sender, name, id and value into
 * an event and passes it to Raise. Raise offers it to the control's subscribers and then to the
 * window's handler, stopping at the first that returns true. Menu commands and events built
 * elsewhere enter at Raise directly. The sets of attached controls and subscriptions are keyed by
 * object address, so each entry is dropped when its object is destroyed.
 */
#include "kit/event_router.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBox>

namespace kestrava::kit {

namespace {

constexpr const char* kQtInternalPrefix = "qt_";
// Signals our own controls may declare to raise these events themselves.
constexpr const char* kCommandSignal = "command()";
constexpr const char* kKeyEnterSignal = "keyEnter()";

// Looks the signal up by its text at run time, base classes included, so a control can offer it
// without sharing a type known here.
bool HasSignal(const QObject* object, const char* signature) {
  const QMetaObject* meta = object->metaObject();
  const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(signature).constData());
  return index >= 0;
}

}  // namespace

EventRouter::EventRouter(QWidget* window, Handler windowHandler)
    : QObject(window), windowHandler_(std::move(windowHandler)) {
  Attach(window);
}

// Searches at every depth, not just direct children, and can be repeated on the same root.
void EventRouter::Attach(QWidget* root) {
  if (!root) return;
  AttachControl(root);
  for (QObject* child : root->findChildren<QObject*>()) AttachControl(child);
}

void EventRouter::AttachControl(QObject* control) {
  const QString name = control->objectName();
  // The name is tested at this moment: a control named later needs another Attach. The prefix also
  // skips the tab bar inside a QTabWidget, which would otherwise report the same page change a
  // second time.
  if (name.isEmpty() || name.startsWith(QLatin1String(kQtInternalPrefix))) return;
  // Without this check a second Attach would double the connections, and one click would raise two
  // events.
  if (attached_.contains(control)) return;
  attached_.insert(control);
  connect(control, &QObject::destroyed, this, [this, control] { attached_.remove(control); });

  // The lambdas keep the pointer to the event name, not its text, so the string must outlive the
  // connection.
  auto raise = [this, control](int eventId, const char* eventName) {
    return [this, control, eventId, eventName] { Emit(control, eventId, eventName, 0); };
  };
  auto raiseWith = [this, control](int eventId, const char* eventName) {
    return [this, control, eventId, eventName](int value) {
      Emit(control, eventId, eventName, value);
    };
  };

  // A control's own signal replaces clicked, so a button that has both raises one command per
  // click.
  if (HasSignal(control, kCommandSignal)) {
    connect(control, SIGNAL(command()), this, SLOT(OnControlCommand()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    connect(button, &QAbstractButton::clicked, this, raise(kEventCommand, kEventCommandName));
  }

  if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
    // Only what the user does: a window setting a position from its model raises nothing. The
    // action has moved the slider's position but not yet its value, so the position is sent.
    connect(slider, &QAbstractSlider::actionTriggered, this, [this, slider](int) {
      Emit(slider, kEventSliderPos, kEventSliderPosName, slider->sliderPosition());
    });
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    connect(combo, &QComboBox::currentIndexChanged, this,
            raiseWith(kEventComboSelChange, kEventComboSelChangeName));
  } else if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
    connect(tabs, &QTabWidget::currentChanged, this,
            raiseWith(kEventTabSelChanged, kEventTabSelChangedName));
  } else if (auto* bar = qobject_cast<QTabBar*>(control)) {
    connect(bar, &QTabBar::currentChanged, this,
            raiseWith(kEventTabSelChanged, kEventTabSelChangedName));
  } else if (auto* stack = qobject_cast<QStackedWidget*>(control)) {
    connect(stack, &QStackedWidget::currentChanged, this,
            raiseWith(kEventTabSelChanged, kEventTabSelChangedName));
  } else if (auto* toolBox = qobject_cast<QToolBox*>(control)) {
    connect(toolBox, &QToolBox::currentChanged, this,
            raiseWith(kEventTabSelChanged, kEventTabSelChangedName));
  } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
    connect(line, &QLineEdit::textChanged, this, raise(kEventEditChange, kEventEditChangeName));
  } else if (auto* text = qobject_cast<QTextEdit*>(control)) {
    connect(text, &QTextEdit::textChanged, this, raise(kEventEditChange, kEventEditChangeName));
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
    connect(plain, &QPlainTextEdit::textChanged, this,
            raise(kEventEditChange, kEventEditChangeName));
  }

  // Stands apart from the chain above because a line edit raises both edit changes and the enter
  // key.
  if (HasSignal(control, kKeyEnterSignal)) {
    connect(control, SIGNAL(keyEnter()), this, SLOT(OnControlKeyEnter()));
  } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
    connect(line, &QLineEdit::returnPressed, this, raise(kEventKeyEnter, kEventKeyEnterName));
  }
}

// A text-based connection carries no control, so the slot gets it from sender(), which is null
// when the slot is called directly.
void EventRouter::OnControlCommand() {
  if (QObject* control = sender()) Emit(control, kEventCommand, kEventCommandName, 0);
}

void EventRouter::OnControlKeyEnter() {
  if (QObject* control = sender()) Emit(control, kEventKeyEnter, kEventKeyEnterName, 0);
}

// Name and id are read for each event, so a control renamed after attaching reports its new name.
void EventRouter::Emit(QObject* control, int eventId, const char* eventName, int value) {
  KitEvent event(eventId, QString::fromUtf8(eventName));
  event.sender = control;
  event.senderName = control->objectName();
  event.senderId = IdOf(control);
  event.value = value;
  Raise(event);
}

// Numbers start at 1, so the 0 returned for a null control matches no subscription.
int EventRouter::Subscribe(QObject* control, int eventId, Handler handler) {
  if (!control) return 0;
  const int number = nextSubscription_++;
  auto [entry, added] = subscriptions_.try_emplace(control);
  // The first subscription on a control makes the clean-up connection; later ones reuse it.
  if (added) {
    connect(control, &QObject::destroyed, this, [this, control] { subscriptions_.erase(control); });
  }
  entry->second.push_back({number, eventId, std::move(handler)});
  return number;
}

void EventRouter::Unsubscribe(int subscription) {
  for (auto& [control, list] : subscriptions_) {
    // An emptied list stays in the map, so a later Subscribe finds the entry and does not connect
    // the clean-up again.
    std::erase_if(list, [subscription](const Subscription& s) { return s.number == subscription; });
  }
}

bool EventRouter::Raise(const KitEvent& event) {
  if (event.sender) {
    auto found = subscriptions_.find(event.sender);
    if (found != subscriptions_.end()) {
      // A handler may subscribe or unsubscribe while it runs.
      const std::vector<Subscription> handlers = found->second;
      // The copy is fixed for this event: a handler unsubscribed by an earlier one still gets its
      // turn, and one added now waits for the next event.
      for (const Subscription& s : handlers) {
        if (s.eventId == event.id && s.handler(event)) return true;
      }
    }
  }
  // Events without a sender come straight here; with no window handler the result is false.
  return windowHandler_ && windowHandler_(event);
}

bool EventRouter::RaiseMenuCommand(int commandId) {
  KitEvent event(kEventMenuCommand, QString::fromUtf8(kEventMenuCommandName));
  // The command stands in as the sender id, so an EventMap range can match it: 65610 falls within
  // OnIds(kEventMenuCommand, 65607, 65613, ...).
  event.senderId = commandId;
  event.value = commandId;
  return Raise(event);
}

}  // namespace kestrava::kit
