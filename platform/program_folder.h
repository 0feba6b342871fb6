// The folder of the running program: where its settings, skin and companion program live.
#pragma once

#include <filesystem>

namespace kestrava::platform {

// The folder holding the executable; the current folder when it cannot be told.
std::filesystem::path ProgramFolder();

}  // namespace kestrava::platform
