// Where a window program's command-line output goes. On Windows a window program has no
// standard output of its own: started from a console for a command, it writes to that console,
// unless its output already goes somewhere (a file, a pipe). On Linux there is nothing to do.
#pragma once

namespace kestrava::platform {

// Call before the first output. Harmless where there is no console to attach to.
void UseParentConsole();

}  // namespace kestrava::platform
