/*
 * Matches returning key events to sent ones through one mutex-guarded queue, oldest first, which
 * Record and Take both purge before use.
 */
#include "platform/linux/injected_key_log.h"

namespace kestrava::platform {

InjectedKeyLog& InjectedKeyLog::Instance() {
  static InjectedKeyLog log;
  return log;
}

void InjectedKeyLog::Record(uint32_t evdevCode, bool release, uintptr_t extraInfo,
                            Clock::time_point now) {
  std::lock_guard lock(mutex_);
  ExpireLocked(now);
  // At 256 live entries the oldest makes room.
  if (entries_.size() >= kCapacity) entries_.pop_front();
  entries_.push_back({evdevCode, release, extraInfo, now});
}

std::optional<uintptr_t> InjectedKeyLog::Take(uint32_t evdevCode, bool release,
                                              Clock::time_point now) {
  std::lock_guard lock(mutex_);
  ExpireLocked(now);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->evdevCode == evdevCode && it->release == release) {
      const uintptr_t extraInfo = it->extraInfo;
      // One record marks one event: two identical presses need two records.
      entries_.erase(it);
      return extraInfo;
    }
  }
  return std::nullopt;
}

// The caller holds mutex_. Stops at the first live entry, so it relies on time order; an age of
// exactly 1000 ms survives.
void InjectedKeyLog::ExpireLocked(Clock::time_point now) {
  while (!entries_.empty() && now - entries_.front().at > kLifetime) entries_.pop_front();
}

}  // namespace kestrava::platform
