// Timed sleeps that wake as close to their deadline as the system allows, for threads whose
// work is a long run of short protocol pauses (the upgrade sends 2,890 reports with 3 ms after
// each): the lateness the system allows itself on every sleep adds up over such a run.
#pragma once

namespace kestrava::platform {

// For the calling thread only, until it ends (on Windows the timer period is the process's). Costs
// nothing while the thread is not sleeping; failure leaves the system's default, which is only less
// precise.
void UsePreciseTimers();

}  // namespace kestrava::platform
