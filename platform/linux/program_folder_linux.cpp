#include "platform/program_folder.h"

#include <system_error>

namespace kestrava::platform {

std::filesystem::path ProgramFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // If this fails too, the caller gets an empty path, not a filesystem_error.
  if (error || exe.empty()) return std::filesystem::current_path(error);
  return exe.parent_path();
}

std::filesystem::path ProgramFileName(std::string_view program) {
  return std::filesystem::path(program);
}

}  // namespace kestrava::platform
