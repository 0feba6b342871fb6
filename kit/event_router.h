// Turns the Qt signals of a window's named controls into the kit's events and routes each one:
// first to the handlers subscribed on that control, in subscription order, until one takes it;
// then to the window's handler (usually its EventMap).
//
// Which signals (the first one a control has, of its class or a subclass):
//   command        QAbstractButton::clicked; a control's own "command()" signal
//   slider pos     QAbstractSlider::actionTriggered (user moves only; value: the new position)
//   combo change   QComboBox::currentIndexChanged
//   tab change     currentChanged(int) of QTabWidget, QTabBar, QStackedWidget, QToolBox
//   edit change    textChanged of QLineEdit, QTextEdit, QPlainTextEdit
//   key enter      a control's own "keyEnter()" signal, else QLineEdit::returnPressed
// Qt's internal children (names beginning "qt_") and unnamed controls raise nothing.
#pragma once

#include <QObject>
#include <QSet>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "kit/kit_event.h"

namespace kestrava::kit {

class EventRouter : public QObject {
  Q_OBJECT

 public:
  // True when the handler took the event; false lets it go on to the next handler.
  using Handler = std::function<bool(const KitEvent&)>;

  // Attaches every named control below window (and window itself); the router is a child of
  // window and lives as long as it.
  EventRouter(QWidget* window, Handler windowHandler);

  // Attaches the named controls of a part added later (a form loaded into the window); controls
  // already attached are left as they are.
  void Attach(QWidget* root);

  // A handler on one control for one event id; returns a number for Unsubscribe.
  int Subscribe(QObject* control, int eventId, Handler handler);
  void Unsubscribe(int subscription);

  // Routes an event as if its sender had raised it; true when some handler took it.
  bool Raise(const KitEvent& event);

  // A command chosen in a menu of this window.
  bool RaiseMenuCommand(int commandId);

 private slots:
  void OnControlCommand();
  void OnControlKeyEnter();

 private:
  struct Subscription {
    int number;
    int eventId;
    Handler handler;
  };

  void AttachControl(QObject* control);
  void Emit(QObject* control, int eventId, const char* eventName, int value);

  Handler windowHandler_;
  QSet<QObject*> attached_;
  std::map<QObject*, std::vector<Subscription>> subscriptions_;
  int nextSubscription_ = 1;
};

}  // namespace kestrava::kit
