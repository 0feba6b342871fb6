// The folder of the running program: where its settings, skin and companion program live.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrava::platform {

// The folder holding the executable; the current folder when it cannot be told.
std::filesystem::path ProgramFolder();

// The file name of one of our programs on this system: "update" here, "update.exe" on Windows.
std::filesystem::path ProgramFileName(std::string_view program);

}  // namespace kestrava::platform
