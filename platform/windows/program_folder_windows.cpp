#include "platform/program_folder.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace kestrava::platform {

namespace {

// Room for the classic path limit first; longer paths get a larger buffer.
constexpr DWORD kFirstBufferChars = MAX_PATH;
constexpr DWORD kLongestPathChars = 32768;
constexpr const char* kExecutableSuffix = ".exe";

}  // namespace

std::filesystem::path ProgramFolder() {
  std::wstring buffer(kFirstBufferChars, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) break;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    // Truncated: the buffer was too small.
    if (buffer.size() >= kLongestPathChars) break;
    buffer.resize(buffer.size() * 2);
  }
  std::error_code error;
  return std::filesystem::current_path(error);
}

std::filesystem::path ProgramFileName(std::string_view program) {
  return std::filesystem::path(std::string(program) + kExecutableSuffix);
}

}  // namespace kestrava::platform
