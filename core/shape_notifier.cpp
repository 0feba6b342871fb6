#include "core/shape_notifier.h"

#include <chrono>
#include <exception>
#include <system_error>

#include "core/diagnostics.h"
#include "core/shape_base.h"
#include "core/shape_exception.h"
#include "core/shape_registry.h"
#include "core/text.h"

namespace kestrava {

namespace {

constexpr std::chrono::microseconds kSpinBeforeSleep{50};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

ShapeNotifier& ShapeNotifier::Instance() {
  static ShapeNotifier notifier;
  return notifier;
}

ShapeNotifier::ShapeNotifier() : registryLock_(ShapeRegistry::Instance().Lock()) {}

ShapeNotifier::~ShapeNotifier() {
  {
    std::lock_guard lock(registryLock_);
    stop_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void ShapeNotifier::Post(ShapeBase* source, std::unique_ptr<ShapeBase> snapshot, int param,
                         bool force, int scope) {
  std::lock_guard lock(registryLock_);
  if (stop_) return;
  queue_.push_back(Notification{source, std::move(snapshot), param, scope, force});
  queued_.fetch_add(1, std::memory_order_release);
  if (!threadRunning_) {
    // The thread is started on first use and then parked between bursts: starting a thread per
    // burst would cost more than the deliveries themselves.
    try {
      thread_ = std::thread([this] { Run(); });
      threadRunning_ = true;
    } catch (const std::system_error&) {
      queue_.clear();  // nobody would deliver them; the next post tries again
      queued_.store(0, std::memory_order_relaxed);
      return;
    }
  }
  if (waiting_) wake_.notify_one();
}

void ShapeNotifier::Run() {
  std::unique_lock lock(registryLock_);
  threadId_ = std::this_thread::get_id();
  for (;;) {
    if (queue_.empty() && !stop_) {
      // Writes come in bursts (a handler's writes, a slider drag): look again for a short while
      // before sleeping, which spares the next one the wake-up.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
      while (queued_.load(std::memory_order_acquire) == 0 &&
             std::chrono::steady_clock::now() < until) {
        CpuRelax();
      }
      lock.lock();
    }
    waiting_ = true;
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    waiting_ = false;
    if (queue_.empty()) break;  // stopping
    Notification n = std::move(queue_.front());
    queue_.pop_front();
    queued_.fetch_sub(1, std::memory_order_relaxed);
    delivering_ = true;
    lock.unlock();
    Deliver(n);
    n.snapshot.reset();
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
        DiagPrint(L"handler of %ls: %ls\n", snapshot->Name(), e.Message().c_str());
      } catch (const std::exception& e) {
        DiagPrint(L"handler of %ls: %ls\n", snapshot->Name(), WideFromUtf8(e.what()).c_str());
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
