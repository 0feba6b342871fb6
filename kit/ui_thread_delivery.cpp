#include "kit/ui_thread_delivery.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <memory>

#include "core/shape_base.h"
#include "core/shape_notifier.h"
#include "kit/trace.h"

namespace kestrava::kit {

namespace {

class DeliveryEvent : public QEvent {
 public:
  DeliveryEvent(std::unique_ptr<ShapeBase> clone, ShapeBase* target, int param, bool force,
                bool fromPeer)
      : QEvent(kDeliveryEvent),
        clone(std::move(clone)),
        target(target),
        param(param),
        force(force),
        fromPeer(fromPeer) {}

  std::unique_ptr<ShapeBase> clone;
  ShapeBase* target;
  int param;
  bool force;
  bool fromPeer;
};

// The window deliveries go to; the filter reads it on the notifier thread, the window's
// destruction clears it on the UI thread.
QMutex windowMutex;
QObject* deliveryWindow = nullptr;
bool reportedDrop = false;

}  // namespace

void UiThreadDelivery::Install(QObject* window) {
  if (!window) {
    Trace(QStringLiteral("UI-thread delivery needs a window; not installed"));
    return;
  }
  new UiThreadDelivery(window);
  ShapeNotifier::Instance().InstallDeliveryFilter(
      &windowMutex,
      [](ShapeBase* snapshot, ShapeBase* target, int param, bool force, bool fromPeer) {
        if (!RunsOnUiThread(snapshot->Tag())) return false;
        QMutexLocker lock(&windowMutex);
        if (!deliveryWindow) {
          if (!reportedDrop) {
            reportedDrop = true;
            Trace(QStringLiteral("property \"%1\" changed after its window closed; not delivered")
                      .arg(QString::fromWCharArray(snapshot->Name())));
          }
          return true;
        }
        // Posted under the lock, so the window cannot be half destroyed meanwhile; the event is
        // thrown away with the window if it never gets to run.
        QCoreApplication::postEvent(
            deliveryWindow, new DeliveryEvent(snapshot->Clone(), target, param, force, fromPeer));
        return true;
      });
}

UiThreadDelivery::UiThreadDelivery(QObject* window) : QObject(window) {
  window->installEventFilter(this);
  QMutexLocker lock(&windowMutex);
  deliveryWindow = window;
  reportedDrop = false;
}

UiThreadDelivery::~UiThreadDelivery() {
  QMutexLocker lock(&windowMutex);
  if (deliveryWindow == parent()) deliveryWindow = nullptr;
}

bool UiThreadDelivery::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != kDeliveryEvent) return QObject::eventFilter(watched, event);
  auto* delivery = static_cast<DeliveryEvent*>(event);
  ShapeNotifier::DeliverIfRegistered(delivery->clone.get(), delivery->target, delivery->param,
                                     delivery->force, delivery->fromPeer);
  return true;
}

}  // namespace kestrava::kit
