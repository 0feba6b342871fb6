// Names the calling thread, so that `top -H`, debuggers and our cost measurements say which
// of the program's threads does what.
#pragma once

namespace kestrava {

// The system keeps at most 15 characters; a longer name is cut.
void NameThisThread(const char* name);

}  // namespace kestrava
