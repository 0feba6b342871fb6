// Synthetic keys caught instead of sent: what PC-side playback typed, when, and whether every
// event carried our marker. Tests wait for a number of keys with a time limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/key_injection.h"
#include "platform/keyboard_hook_service.h"

namespace kestrava::testing {

struct Sent {
  uint32_t vk;
  bool extended;
  bool release;
  bool operator==(const Sent&) const = default;
};

class RecordingInjection : public platform::KeyInjection {
 public:
  using Clock = std::chrono::steady_clock;

  bool SendKey(uint32_t vk, bool extended, bool release, uintptr_t extraInfo) override {
    {
      std::lock_guard lock(mutex_);
      sent_.push_back({vk, extended, release});
      times_.push_back(Clock::now());
      markedOurs_ = markedOurs_ && extraInfo == platform::kInjectedMarker;
    }
    changed_.notify_all();
    return true;
  }
  std::vector<Sent> Take() {
    std::lock_guard lock(mutex_);
    times_.clear();
    return std::exchange(sent_, {});
  }
  // Waits until `count` keys not yet taken have been sent; false when `limit` passed first.
  bool WaitForCount(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return sent_.size() >= count; });
  }
  // When each key not yet taken was sent.
  std::vector<Clock::time_point> Times() {
    std::lock_guard lock(mutex_);
    return times_;
  }
  bool MarkedOurs() {
    std::lock_guard lock(mutex_);
    return markedOurs_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Sent> sent_;
  std::vector<Clock::time_point> times_;
  bool markedOurs_ = true;
};

}  // namespace kestrava::testing
