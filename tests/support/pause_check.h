// Pauses between reports, checked from the emulator's timestamps over several runs of the same
// exchange: each pause at least what the protocol asks, and in the quickest run under a
// ceiling that a doubled pause exceeds. One slow run on a busy machine passes; a pause the code
// made too long (or added) fails in every run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

namespace kestrava::testing {

// The ceiling of a report that follows without a pause: a pause of this much where none belongs
// fails.
inline constexpr std::chrono::milliseconds kNoPauseCeiling{15};

// Runs of an exchange seldom needed to find one that the machine's load did not stretch.
inline constexpr int kPauseRuns = 5;

// Exclusive: a pause of p fails when every run took p plus p (or plus kNoPauseCeiling for short
// pauses) or more.
inline std::chrono::microseconds PauseCeiling(std::chrono::milliseconds pause) {
  return pause + std::max(pause, kNoPauseCeiling);
}

// runs: the report timestamps of each run, in microseconds. pauses[i]: the pause before report
// i + 1 of a run.
inline void ExpectPauses(const std::vector<std::vector<int64_t>>& runs,
                         const std::vector<std::chrono::milliseconds>& pauses) {
  ASSERT_FALSE(runs.empty());
  for (size_t r = 0; r < runs.size(); ++r) {
    ASSERT_EQ(runs[r].size(), pauses.size() + 1) << "reports in run " << r;
  }
  for (size_t i = 0; i < pauses.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "pause before report " << i + 1);
    int64_t quickest = std::numeric_limits<int64_t>::max();
    for (size_t r = 0; r < runs.size(); ++r) {
      const int64_t gap = runs[r][i + 1] - runs[r][i];
      EXPECT_GE(gap, std::chrono::microseconds(pauses[i]).count()) << "run " << r;
      quickest = std::min(quickest, gap);
    }
    EXPECT_LT(quickest, PauseCeiling(pauses[i]).count())
        << "in the quickest of " << runs.size() << " runs";
  }
}

}  // namespace kestrava::testing
