// Moves property handlers onto the UI thread. Install() puts the process-wide delivery filter of
// core/shape_notifier.h in place: a handler whose tag is below kFirstUiThreadTag runs on the
// notifier thread as usual; one bound with UiThreadTag() (core/shape_base.h) is posted to the
// window as an event of type kDeliveryEvent carrying a clone of the value, and delivered when the
// window's thread takes it, provided its property still exists then. The window needs no code of
// its own for it.
#pragma once

#include <QEvent>
#include <QObject>

namespace kestrava::kit {

inline constexpr QEvent::Type kDeliveryEvent = static_cast<QEvent::Type>(QEvent::User + 103);

class UiThreadDelivery : public QObject {
  Q_OBJECT

 public:
  // Call on the UI thread. The filter stays installed for the rest of the run; once window is
  // destroyed, deliveries for the UI thread are dropped (the program is ending), and a later
  // Install() with another window takes them over.
  static void Install(QObject* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit UiThreadDelivery(QObject* window);
  ~UiThreadDelivery() override;
};

}  // namespace kestrava::kit
