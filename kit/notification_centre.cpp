#include "kit/notification_centre.h"

#include <QThread>

#include "kit/trace.h"

namespace kestrava::kit {

NotificationCentre::NotificationCentre(QObject* parent) : QObject(parent) {
  timer_.setInterval(kDrainInterval);
  connect(&timer_, &QTimer::timeout, this, &NotificationCentre::Drain);
}

NotificationCentre::~NotificationCentre() = default;

void NotificationCentre::RegisterEvent(int id, const QString& name) {
  QMutexLocker lock(&mutex_);
  events_.insert(id, name);
}

bool NotificationCentre::IsRegistered(int id) const {
  QMutexLocker lock(&mutex_);
  return events_.contains(id);
}

int NotificationCentre::Subscribe(Handler handler) {
  const int number = nextSubscription_++;
  handlers_.emplace_back(number, std::move(handler));
  return number;
}

void NotificationCentre::Unsubscribe(int subscription) {
  std::erase_if(handlers_,
                [subscription](const auto& entry) { return entry.first == subscription; });
}

void NotificationCentre::FireAsync(std::unique_ptr<KitEvent> event) {
  if (!event) return;
  QMutexLocker lock(&mutex_);
  auto registered = events_.constFind(event->id);
  if (registered == events_.constEnd()) {
    Trace(QStringLiteral("event %1 \"%2\" is not registered with the notification centre; dropped")
              .arg(event->id)
              .arg(event->name));
    return;
  }
  if (event->name.isEmpty()) event->name = *registered;
  queue_.push_back(std::move(event));
  if (timerWanted_) return;
  timerWanted_ = true;
  if (QThread::currentThread() == thread()) {
    timer_.start();
  } else {
    QMetaObject::invokeMethod(this, &NotificationCentre::StartTimer, Qt::QueuedConnection);
  }
}

void NotificationCentre::StartTimer() { timer_.start(); }

bool NotificationCentre::IsDraining() const {
  QMutexLocker lock(&mutex_);
  return timerWanted_;
}

// A handler may run the event loop (a message box); Qt does not fire this timer again while its
// timeout is still being handled, so later events cannot overtake those in `taken`.
void NotificationCentre::Drain() {
  std::deque<std::unique_ptr<KitEvent>> taken;
  {
    QMutexLocker lock(&mutex_);
    taken.swap(queue_);
  }
  for (const std::unique_ptr<KitEvent>& event : taken) {
    // A handler may subscribe or unsubscribe while it runs.
    const auto handlers = handlers_;
    for (const auto& [number, handler] : handlers) {
      if (handler(*event)) break;
    }
  }
  QMutexLocker lock(&mutex_);
  // Events raised meanwhile keep the timer for the next tick.
  if (queue_.empty()) {
    timer_.stop();
    timerWanted_ = false;
  }
}

}  // namespace kestrava::kit
