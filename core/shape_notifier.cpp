#include "core/shape_notifier.h"

#include <exception>
#include <system_error>
#include <utility>

#include "core/diagnostics.h"
#include "core/shape_base.h"
#include "core/shape_exception.h"
#include "core/shape_registry.h"
#include "core/text.h"
#include "core/thread_name.h"

namespace kestrava {

ShapeNotifier& ShapeNotifier::Instance() {
  static ShapeNotifier notifier;
  return notifier;
}

ShapeNotifier::ShapeNotifier() : registryLock_(ShapeRegistry::Instance().Lock()) {}

ShapeNotifier::~ShapeNotifier() {
  {
    std::lock_guard lock(registryLock_);
    stop_ = true;
    if (std::exchange(waiting_, false)) WakeThread();
  }
  if (thread_.joinable()) thread_.join();
}

void ShapeNotifier::Post(ShapeBase* source, std::unique_ptr<ShapeBase> snapshot, int param,
                         bool force, int scope) {
  bool wake;
  {
    std::lock_guard lock(registryLock_);
    if (stop_) return;
    queue_.push_back(Notification{source, std::move(snapshot), param, scope, force});
    if (!threadRunning_) {
      // The thread is started on first use and then parked between bursts: starting a thread
      // per burst would cost more than the deliveries themselves.
      try {
        thread_ = std::thread([this] { Run(); });
        threadRunning_ = true;
      } catch (const std::system_error&) {
        queue_.clear();  // nobody would deliver them; the next post tries again
        return;
      }
    }
    wake = std::exchange(waiting_, false);  // one wake-up per sleep is enough
  }
  // Outside the lock: woken while we still held it, the thread would at once sleep again on it.
  if (wake) WakeThread();
}

void ShapeNotifier::WakeThread() {
  {
    std::lock_guard lock(wakeMutex_);
    wakeRequested_ = true;
  }
  // After unlocking, so that the woken thread finds the mutex free.
  wakeCondition_.notify_one();
}

void ShapeNotifier::SleepUntilWoken() {
  std::unique_lock lock(wakeMutex_);
  wakeCondition_.wait(lock, [this] { return wakeRequested_; });
  wakeRequested_ = false;
}

void ShapeNotifier::Run() {
  NameThisThread("notifier");
  std::unique_lock lock(registryLock_);
  threadId_ = std::this_thread::get_id();
  std::deque<Notification> batch;
  for (;;) {
    if (queue_.empty()) {
      if (stop_) break;
      // A poster that sees waiting_ wakes us; the request is kept when it comes before we
      // sleep, so no wake-up is lost between unlocking and sleeping.
      waiting_ = true;
      lock.unlock();
      SleepUntilWoken();
      lock.lock();
      continue;
    }
    // Everything queued goes out in one go: a burst (a handler's writes, a slider drag) costs
    // one wake-up and one hold of the lock, and posters meanwhile neither wait nor wake us.
    // Sleeping as soon as the queue is empty keeps an idle program from spending anything.
    batch.swap(queue_);
    delivering_ = true;
    lock.unlock();
    for (Notification& n : batch) {
      Deliver(n);
      n.snapshot.reset();
    }
    batch.clear();
    lock.lock();
    delivering_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

void ShapeNotifier::Deliver(Notification& n) {
  ShapeBase* snapshot = n.snapshot.get();
  if (!snapshot) return;
  if (n.scope != kScopeSelf && n.scope != kScopeOthers && n.scope != kScopeAll) return;
  auto& registry = ShapeRegistry::Instance();
  std::shared_ptr<const DeliveryFilter> filter;
  {
    std::lock_guard lock(registryLock_);
    filter = filter_;
  }
  for (ShapeBase* target : registry.Listed(snapshot->Group(), snapshot->Name())) {
    const bool isSource = target == n.source;
    if ((n.scope == kScopeSelf && !isSource) || (n.scope == kScopeOthers && isSource)) continue;
    if (!registry.PinIfListed(target, snapshot->Group(), snapshot->Name())) continue;
    {
      std::lock_guard targetLock(target->Mutex());
      std::lock_guard handlers(handlerLock_);
      snapshot->SetTag(target->Tag());
      try {
        if (!filter || !(*filter)(snapshot, target, n.param, n.force, !isSource)) {
          target->OnUpdate(snapshot, n.param, n.force, !isSource);
        }
      } catch (const ShapeException& e) {
        // A handler has no error channel; one that throws must not take the notifier down.
        WarnPrint(L"handler of %ls: %ls\n", snapshot->Name(), e.Message().c_str());
      } catch (const std::exception& e) {
        WarnPrint(L"handler of %ls: %ls\n", snapshot->Name(), WideFromUtf8(e.what()).c_str());
      }
    }
    registry.Unpin(target);
    if (n.scope == kScopeSelf) break;
  }
}

void ShapeNotifier::InstallDeliveryFilter(void* owner, DeliveryFilter filter) {
  std::lock_guard lock(registryLock_);
  filterOwner_ = owner;
  filter_ = std::make_shared<const DeliveryFilter>(std::move(filter));
}

void ShapeNotifier::DeliverIfRegistered(ShapeBase* snapshot, ShapeBase* target, int param,
                                        bool force, bool fromPeer) {
  if (!snapshot || !target) return;
  auto& registry = ShapeRegistry::Instance();
  if (!registry.PinIfListed(target, snapshot->Group(), snapshot->Name())) return;
  {
    std::lock_guard targetLock(target->Mutex());
    target->OnUpdate(snapshot, param, force, fromPeer);
  }
  registry.Unpin(target);
}

bool ShapeNotifier::OnNotifierThread() const {
  std::lock_guard lock(registryLock_);
  return threadRunning_ && std::this_thread::get_id() == threadId_;
}

void ShapeNotifier::WaitIdle() {
  std::unique_lock lock(registryLock_);
  idle_.wait(lock, [this] { return queue_.empty() && !delivering_; });
}

bool ShapeNotifier::WaitIdleFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(registryLock_);
  return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !delivering_; });
}

}  // namespace kestrava
