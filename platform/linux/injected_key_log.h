// Remembers the key events this process synthesised until they come back through our own
// windows, so that the hook can mark them as ours the way the system does elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace kestrava::platform {

class InjectedKeyLog {
 public:
  using Clock = std::chrono::steady_clock;
  // An event that has not come back within this time went to another program.
  static constexpr std::chrono::milliseconds kLifetime{1000};
  static constexpr size_t kCapacity = 256;

  static InjectedKeyLog& Instance();

  void Record(uint32_t evdevCode, bool release, uintptr_t extraInfo,
              Clock::time_point now = Clock::now());
  // The extra information of the oldest live record of this key and direction, which is then
  // forgotten; nullopt when the event is not one of ours.
  std::optional<uintptr_t> Take(uint32_t evdevCode, bool release,
                                Clock::time_point now = Clock::now());

 private:
  struct Entry {
    uint32_t evdevCode;
    bool release;
    uintptr_t extraInfo;
    Clock::time_point at;
  };
  void ExpireLocked(Clock::time_point now);

  std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace kestrava::platform
