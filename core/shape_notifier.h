// The one notifier of the process: a first-in first-out queue of posted property values and the
// thread that delivers them to the peers one at a time, in posting order, nothing coalesced.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/os_mutex.h"

namespace kestrava {

class ShapeBase;

// Decides on the notifier thread whether a delivery is taken elsewhere (returns true) or runs
// here (returns false). Installed once, kept for the rest of the run.
using DeliveryFilter = std::function<bool(ShapeBase* snapshot, ShapeBase* target, int param,
                                          bool force, bool fromPeer)>;

class ShapeNotifier {
 public:
  static ShapeNotifier& Instance();
  ~ShapeNotifier();

  // Queues a notification; never waits for delivery. scope: a Scope (shape_base.h); any
  // other value delivers to none.
  void Post(ShapeBase* source, std::unique_ptr<ShapeBase> snapshot, int param, bool force,
            int scope);

  void InstallDeliveryFilter(void* owner, DeliveryFilter filter);

  // Held around each single delivery; other code takes it to run exclusively with them.
  RecursiveMutex& HandlerLock() { return handlerLock_; }
  void LockHandlers() { handlerLock_.lock(); }
  void UnlockHandlers() { handlerLock_.unlock(); }

  // Delivers a snapshot that a filter took elsewhere, but only while target is still listed.
  static void DeliverIfRegistered(ShapeBase* snapshot, ShapeBase* target, int param, bool force,
                                  bool fromPeer);

  bool OnNotifierThread() const;

  // Waits until every queued notification has been delivered (tests, benchmarks, shutdown).
  // Must not be called from the notifier thread.
  void WaitIdle();
  // As WaitIdle, for at most `limit`; false when deliveries were still going on then.
  bool WaitIdleFor(std::chrono::milliseconds limit);

 private:
  struct Notification {
    ShapeBase* source;
    std::unique_ptr<ShapeBase> snapshot;
    int param;
    int scope;
    bool force;
  };

  ShapeNotifier();
  void Run();
  void Deliver(Notification& n);
  void WakeThread();
  void SleepUntilWoken();

  RecursiveMutex& registryLock_;
  RecursiveMutex handlerLock_;
  // The sleeping thread waits on its own plain mutex and condition, which, unlike a condition
  // over the recursive registry lock, wake it without a second hand-over of a lock.
  std::mutex wakeMutex_;
  std::condition_variable wakeCondition_;
  bool wakeRequested_ = false;
  std::condition_variable_any idle_;
  std::deque<Notification> queue_;
  std::thread thread_;
  std::thread::id threadId_;
  bool threadRunning_ = false;
  bool delivering_ = false;
  bool waiting_ = false;  // the thread sleeps, or is about to, until WakeThread
  bool stop_ = false;
  void* filterOwner_ = nullptr;
  std::shared_ptr<const DeliveryFilter> filter_;
};

// Scoped hold of the notifier's handler lock.
class HandlerLockGuard {
 public:
  HandlerLockGuard() { ShapeNotifier::Instance().LockHandlers(); }
  ~HandlerLockGuard() { ShapeNotifier::Instance().UnlockHandlers(); }
  HandlerLockGuard(const HandlerLockGuard&) = delete;
  HandlerLockGuard& operator=(const HandlerLockGuard&) = delete;
};

}  // namespace kestrava
