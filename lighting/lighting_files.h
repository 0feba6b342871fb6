// The two lighting settings files as the configuration program loads them at start: read from
// where the user's files live (beside the program, or the user's configuration folder) into
// the process-wide tables.
#pragma once

#include <filesystem>

namespace kestrava::lighting {

// Loads "ledeffect.xml" and "sidemodel.xml" into LedEffectTable::Instance() and
// SideModelTable::Instance(); a file that cannot be read is replaced with the defaults there.
// programFolder: the folder of the program, which holds the shipped copies.
void LoadLightingFiles(const std::filesystem::path& programFolder);

}  // namespace kestrava::lighting
