#include "platform/user_config_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kestrava::platform {

namespace {

constexpr const char* kFolderName = "kestrava";
constexpr const char* kDefaultConfigBelowHome = ".config";
// getpwuid_r's buffer when sysconf cannot say how large one entry may be.
constexpr size_t kPasswdBufferFallback = 16384;

// XDG base directories must be absolute; a relative one would depend on where the
// program happens to be started.
std::filesystem::path AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::filesystem::path HomeFromUserDatabase() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : kPasswdBufferFallback);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

std::filesystem::path UserConfigFolder() {
  if (auto config = AbsoluteFromEnvironment("XDG_CONFIG_HOME"); !config.empty()) {
    return config / kFolderName;
  }
  std::filesystem::path home = AbsoluteFromEnvironment("HOME");
  if (home.empty()) home = HomeFromUserDatabase();
  if (home.empty()) return {};
  return home / kDefaultConfigBelowHome / kFolderName;
}

}  // namespace kestrava::platform
