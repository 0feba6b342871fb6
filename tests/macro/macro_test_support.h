// Shared pieces of the macro tests: key events, a sleeper that records pauses instead of
// waiting, the model properties' values as plain vectors, and a temporary folder.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/shape_notifier.h"
#include "core/shape_type.h"
#include "core/shape_vector.h"
#include "device/pause.h"
#include "platform/keyboard_hook_service.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace kestrava::macro::testing {

// Builds the key events that tests feed in and reads back what the tested code left behind. While
// a RecordingSleeper lives, pauses go to its list, so timing can be compared without waiting. The
// helpers for properties copy the values out; where a change arrives through a delivery, Settle
// has to come first.
inline platform::KeyEvent Key(uint32_t message, uint32_t virtualKey, bool extended = false,
                              uintptr_t extraInfo = 0) {
  platform::KeyEvent e;
  e.message = message;
  e.virtualKey = virtualKey;
  e.extended = extended;
  e.extraInfo = extraInfo;
  return e;
}
inline platform::KeyEvent Down(uint32_t vk, bool extended = false) {
  return Key(platform::kKeyDown, vk, extended);
}
inline platform::KeyEvent Up(uint32_t vk, bool extended = false) {
  return Key(platform::kKeyUp, vk, extended);
}

// Pauses are recorded, not waited for, while the object lives.
class RecordingSleeper {
 public:
  RecordingSleeper()
      : scoped_([this](std::chrono::milliseconds d) {
          std::lock_guard lock(mutex_);
          pauses_.push_back(d);
        }) {}
  std::vector<std::chrono::milliseconds> Pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  std::chrono::milliseconds Total() {
    std::chrono::milliseconds sum{0};
    // Pauses() takes the lock and returns a copy, so the lock is not taken here as well; a
    // std::mutex must not be locked twice by one thread.
    for (auto d : Pauses()) sum += d;
    return sum;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    pauses_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> pauses_;
  // Declared last, so the mutex and the list exist before the sleeper can use them and outlive it.
  device::ScopedSleeper scoped_;
};

// An empty list has no index 0 to copy from.
inline std::vector<RecordItem> ItemsOf(const ShapeVector<RecordItem>& items) {
  auto values = items.Load();
  return values->empty() ? std::vector<RecordItem>{} : (*values)[0];
}

inline std::vector<int> ValuesOf(const ShapeType<int>& property) {
  auto values = property.Load();
  return std::vector<int>(values->begin(), values->end());
}

inline void Settle() { kestrava::testing::WaitForDeliveries(); }

using kestrava::testing::TempFolder;

}  // namespace kestrava::macro::testing
