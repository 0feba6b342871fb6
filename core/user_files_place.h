// Where the files the configuration program writes live: beside the program when its folder is
// ours to write (a build folder, a portable copy), otherwise in the user's configuration folder,
// filled on first use from the copies beside the program. "config.xml" is not among them: it
// belongs to the installation and is always read from the program's folder.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrava {

// The files the configuration program writes: the two macro files and the two lighting files.
inline constexpr std::array<const char*, 4> kUserFileNames = {"recordgroup.xml", "recordparam.xml",
                                                              "ledeffect.xml", "sidemodel.xml"};

// Installed beside the programs by a system-wide install (a package). Such a copy never writes
// into its own folder, even for a user who could: an administrator's run would otherwise change
// files that the next upgrade replaces.
inline constexpr const char* kSystemInstallMarker = "installed-system-wide";

struct UserFilesPlace {
  std::filesystem::path folder;       // where the files are read and written
  bool besideProgram = true;          // folder is the program's folder
  std::vector<std::string> problems;  // what the user should be told, one sentence each
};

// Chooses the folder. When it is the user's configuration folder (userConfigFolder, which may
// not exist yet), makes it (readable by its owner only, as it may hold recorded keystrokes) and
// copies into it each file it lacks that the program's folder has. Nothing already there is
// replaced, and each copy appears whole or not at all. When that folder cannot be used, the
// program's folder is read instead and the reason is among the problems.
UserFilesPlace ResolveUserFiles(const std::filesystem::path& programFolder,
                                const std::filesystem::path& userConfigFolder);

// The same for the whole process: resolved once per program folder, its problems written to
// standard error the first time. The lighting files at start and the driver service later agree.
std::filesystem::path UserFilesFolder(const std::filesystem::path& programFolder,
                                      const std::filesystem::path& userConfigFolder);

}  // namespace kestrava
