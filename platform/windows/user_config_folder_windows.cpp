#include "platform/user_config_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

namespace kestrava::platform {

namespace {

constexpr const wchar_t* kFolderName = L"Kestrava";

// Older systems, or a profile the shell cannot resolve: the variable the shell sets.
std::filesystem::path AppDataFromEnvironment() {
  const wchar_t* value = _wgetenv(L"APPDATA");
  if (value == nullptr || value[0] == L'\0') return {};
  return value;
}

}  // namespace

std::filesystem::path UserConfigFolder() {
  std::filesystem::path base;
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known))) {
    base = known;
  }
  CoTaskMemFree(known);  // also when the call failed: it may still have allocated
  if (base.empty()) base = AppDataFromEnvironment();
  if (base.empty() || !base.is_absolute()) return {};
  return base / kFolderName;
}

}  // namespace kestrava::platform
