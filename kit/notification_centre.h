// The notification centre: events raised on any thread (a worker's progress) and delivered on the
// UI thread, in the order raised, to the handlers subscribed there. Events are registered by id
// and name first (the updater registers 10030000 "Upgrade_Progress_Event"); an unregistered id
// is dropped with a line on standard error. A 20 ms timer drains the queue, and it runs only
// while something is queued, so an idle program is not woken 50 times a second.
#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "kit/kit_event.h"

namespace kestrava::kit {

class NotificationCentre : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDrainInterval{20};

  // True when the handler took the event; later handlers then do not see it.
  using Handler = std::function<bool(const KitEvent&)>;

  // Lives on the thread that creates it, the UI thread. Threads that raise events must be done
  // with it before it is destroyed.
  explicit NotificationCentre(QObject* parent = nullptr);
  ~NotificationCentre() override;

  // UI thread.
  void RegisterEvent(int id, const QString& name);
  int Subscribe(Handler handler);
  void Unsubscribe(int subscription);

  // Any thread. Queues the event for delivery on the UI thread; an event without a name gets
  // the registered one.
  void FireAsync(std::unique_ptr<KitEvent> event);

  bool IsRegistered(int id) const;
  // Whether the drain timer runs (something is queued or being delivered).
  bool IsDraining() const;

 private:
  void StartTimer();
  void Drain();

  mutable QMutex mutex_;  // the queue, the registrations and timerWanted_
  QHash<int, QString> events_;
  std::deque<std::unique_ptr<KitEvent>> queue_;
  bool timerWanted_ = false;

  QTimer timer_;  // UI thread only, as the handlers below
  std::vector<std::pair<int, Handler>> handlers_;
  int nextSubscription_ = 1;
};

}  // namespace kestrava::kit
