// Test owner that records every handler call it receives, from any thread.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "core/os_mutex.h"
#include "core/shape_notifier.h"
#include "tests/support/wait_until.h"

namespace kestrava::testing {

template <class T>
struct Call {
  int tag;
  // A copy of the caller's array, so the record stays valid after the handler has returned.
  std::vector<T> values;
  int param;
  std::thread::id thread;
};

template <class T>
class PropertyRecorder {
 public:
  void Handle(int tag, const T* values, int count, int param) {
    std::lock_guard lock(mutex_);
    calls_.push_back(
        {tag, std::vector<T>(values, values + count), param, std::this_thread::get_id()});
  }
  // Returns a copy made under the lock, so a test can go through it while other threads still add
  // calls.
  std::vector<Call<T>> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Calls does the locking; the whole list is copied to get its size.
  size_t Count() { return Calls().size(); }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  Mutex mutex_;
  std::vector<Call<T>> calls_;
};

}  // namespace kestrava::testing
