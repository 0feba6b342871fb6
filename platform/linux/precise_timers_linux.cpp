#include "platform/precise_timers.h"

#include <sys/prctl.h>

namespace kestrava::platform {
namespace {

// The kernel may defer a thread's timer wake-up by its slack, 50 us by default, to batch
// wake-ups; one nanosecond is the least it accepts (0 would restore the default).
constexpr unsigned long kLeastTimerSlackNs = 1;

}  // namespace

void UsePreciseTimers() { prctl(PR_SET_TIMERSLACK, kLeastTimerSlackNs, 0, 0, 0); }

}  // namespace kestrava::platform
