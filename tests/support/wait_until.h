// A bounded wait on a condition that changes on another thread or on a model's own timer;
// never a way of asserting how long something takes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kestrava::testing {

// Polls pred until it holds or the time is up; true when it held.
inline bool WaitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kestrava::testing
