#include "platform/precise_timers.h"

#include <windows.h>
#include <timeapi.h>

namespace kestrava::platform {
namespace {

// Windows rounds a Sleep up to its timer period, 15.6 ms by default: 2,890 pauses of 3 ms would
// take 45 s instead of 9. The period is the process's, not the thread's; it is kept for the
// rest of the run, which only the updater asks for.
constexpr UINT kTimerPeriodMs = 1;

}  // namespace

void UsePreciseTimers() { timeBeginPeriod(kTimerPeriodMs); }

}  // namespace kestrava::platform
