// Precise timers (the Linux timer slack) apply to the thread that asks for them, and to no other.
#include "platform/precise_timers.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <thread>

namespace kestrava::platform {
namespace {

long ThreadTimerSlackNs() { return prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0); }

TEST(PreciseTimers, TightenTheCallingThreadsTimerSlackOnly) {
  const long before = ThreadTimerSlackNs();
  ASSERT_GT(before, 1) << "the default slack is looser than one nanosecond";
  long inside = -1;
  std::thread worker([&] {
    UsePreciseTimers();
    inside = ThreadTimerSlackNs();
  });
  worker.join();
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(ThreadTimerSlackNs(), before);
}

}  // namespace
}  // namespace kestrava::platform
