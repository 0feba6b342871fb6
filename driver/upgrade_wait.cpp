#include "driver/upgrade_wait.h"

#include <utility>

#include "core/diagnostics.h"
#include "core/thread_name.h"
#include "device/upgrade_lock.h"

namespace kestrava::driver {

UpgradeWait::UpgradeWait(std::string lockName, std::function<void()> ended)
    : lockName_(std::move(lockName)), ended_(std::move(ended)) {}

UpgradeWait::~UpgradeWait() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool UpgradeWait::WaitIfUpgrading() {
  if (!device::UpgradeRunsElsewhere(lockName_)) return false;
  std::lock_guard lock(mutex_);
  if (waiting_ || stopping_) return true;
  WarnPrint(L"kestrava: the keyboard is being upgraded; connecting once the upgrade has ended\n");
  waiting_ = true;
  // The previous wait's thread has left Run (waiting_ was cleared on its way out).
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this] { Run(); });
  return true;
}

void UpgradeWait::Run() {
  NameThisThread("upgrade wait");
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (stop_.wait_for(lock, kLookInterval, [this] { return stopping_; })) break;
    lock.unlock();
    const bool upgrading = device::UpgradeRunsElsewhere(lockName_);
    lock.lock();
    if (!upgrading) {
      waiting_ = false;
      lock.unlock();
      ended_();
      return;
    }
  }
  waiting_ = false;
}

}  // namespace kestrava::driver
