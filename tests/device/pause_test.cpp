// The process-wide sleeper behind every protocol pause.
#include "device/pause.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestrava::device {
namespace {

using std::chrono::milliseconds;

// Installs recording and counting sleepers in nested scopes and checks that Pause reaches the
// innermost one, that leaving a scope brings back the one before, and that swaps work while
// another thread pauses.
TEST(Pause, GoesThroughTheInstalledSleeperAndRestoresThePreviousOne) {
  std::vector<milliseconds> outer;
  std::vector<milliseconds> inner;
  {
    ScopedSleeper recordOuter([&](milliseconds d) { outer.push_back(d); });
    Pause(milliseconds(20));
    {
      ScopedSleeper recordInner([&](milliseconds d) { inner.push_back(d); });
      Pause(milliseconds(100));
    }
    Pause(milliseconds(3));
  }
  EXPECT_EQ(outer, (std::vector<milliseconds>{milliseconds(20), milliseconds(3)}));
  EXPECT_EQ(inner, (std::vector<milliseconds>{milliseconds(100)}));
  EXPECT_FALSE(SetSleeper(nullptr)) << "the real sleeper is back";
}

TEST(Pause, SleepersMayBeReplacedWhileOtherThreadsPause) {
  std::atomic<int> pauses{0};
  std::atomic<bool> stop{false};
  ScopedSleeper base([&](milliseconds) { ++pauses; });
  std::thread pauser([&] {
    while (!stop) Pause(milliseconds(1));
  });
  // Ends at 1000 counted pauses; the bound on swaps keeps it from running forever if the other
  // thread stalls. Both sleepers count, so a pause adds one whichever is installed.
  for (int i = 0; i < 1000000 && pauses < 1000; ++i) {
    ScopedSleeper swap([&](milliseconds) { ++pauses; });
  }
  stop = true;
  pauser.join();
  EXPECT_GE(pauses.load(), 1000);
}

}  // namespace
}  // namespace kestrava::device
