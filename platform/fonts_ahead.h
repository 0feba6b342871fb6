// The system's font configuration, read while a program with windows starts.
#pragma once

#include <thread>

namespace kestrava::platform {

// Starts reading the system's font configuration and font list on a thread of its own, so that
// the first text a window measures finds them ready instead of reading them then. Linux: the
// fontconfig setup the window toolkit uses (some 10 ms of configuration files and caches, done
// while the toolkit connects to the display). Windows keeps its fonts loaded: nothing to do.
// The thread is joined when the returned object is destroyed.
[[nodiscard]] std::jthread ReadFontsAhead();

}  // namespace kestrava::platform
