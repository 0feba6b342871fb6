// Bounded waiting for tests: a condition polled until it holds or a limit passes, and the
// notifier's queue waited for with a limit. Never used to assert a duration.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/shape_notifier.h"

namespace kestrava::testing {

// Far beyond what any awaited event takes on a loaded machine; reached only when it never comes.
inline constexpr std::chrono::milliseconds kWaitLimit{10000};

// What a wait does between two looks at its condition. By default it sleeps a millisecond; a
// program with a UI thread (tests/support/qt_wait.h) takes that thread's events instead, or what
// the test waits for could never happen.
inline std::function<void()>& WaitStep() {
  static std::function<void()> step = [] {
    constexpr std::chrono::milliseconds kPoll{1};
    std::this_thread::sleep_for(kPoll);
  };
  return step;
}

// Polls pred until it holds (true) or the limit has passed (false).
inline bool WaitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = kWaitLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    WaitStep()();
  }
  return true;
}

// Waits until the notifier has delivered everything queued so far; a test failure when it is
// still busy at the limit (a handler that hangs, or deliveries that never end).
inline void WaitForDeliveries(std::chrono::milliseconds limit = kWaitLimit) {
  if (!ShapeNotifier::Instance().WaitIdleFor(limit)) {
    ADD_FAILURE() << "the notifier was still delivering after " << limit.count() << " ms";
  }
}

}  // namespace kestrava::testing
