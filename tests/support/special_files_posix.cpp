/*
 * Turns the result of single POSIX and filesystem calls into a bool instead of throwing, so a test
 * can skip a case the system refuses.
 */
#include "tests/support/special_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace kestrava::testing {

bool MakeFifo(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0600) == 0; }

void ReleaseFifoReader(const std::filesystem::path& path) {
  // Without O_NONBLOCK this open would wait for a reader; with it, a missing reader gives -1.
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) close(writer);
}

bool MakeFileThatFailsWhenRead(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_symlink("/proc/self/mem", path, error);
  return !error;
}

bool MakeUnreadable(const std::filesystem::path& path) {
  if (geteuid() == 0) return false;  // permissions do not keep root out
  return chmod(path.c_str(), 0) == 0;
}

}  // namespace kestrava::testing
