// The Linux half of ReplaceFileContent: a new file beside the old one, created without following
// links, given the old file's owner and mode, flushed, renamed over the old one, and the folder
// flushed so that the rename itself survives a power cut.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/linux/file_replace_calls.h"
#include "platform/os_file_replace.h"

namespace kestrava::platform {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kDefaultMode = 0666;  // less the umask, as any new file
constexpr mode_t kPermissionBits = 0777;

// A name no other writer in the folder picks at the same time: the process may save from more
// than one thread, and two processes may share the folder.
fs::path TemporaryName(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path name = file;
  name += ".tmp" + std::to_string(getpid()) + "-" + std::to_string(stamp) + "-" +
          std::to_string(counter.fetch_add(1));
  return name;
}

std::string Failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

bool WriteAll(int fd, std::string_view bytes, std::string& error) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Failed("write", n < 0 ? errno : EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The old file's owner, group and mode onto the new one, as far as we may. A group we cannot
// give the file takes the group's rights away rather than hand them to ours.
bool TakeOver(int fd, const struct stat& old, std::string& error) {
  struct stat now {};
  if (fstat(fd, &now) != 0) {
    error = Failed("fstat", errno);
    return false;
  }
  mode_t mode = old.st_mode & kPermissionBits;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      const bool groupKept =
          now.st_gid == old.st_gid || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
      if (!groupKept) mode &= ~static_cast<mode_t>(S_IRWXG);
    }
  }
  if (fchmod(fd, mode) != 0) {
    error = Failed("fchmod", errno);
    return false;
  }
  return true;
}

void SyncFolder(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot flush a folder; the rename has happened either way.
  ReplaceCalls().fsync(fd);
  close(fd);
}

}  // namespace

FileReplaceCalls& ReplaceCalls() {
  static FileReplaceCalls calls{::fsync, ::rename};
  return calls;
}

bool WriteBesideAndRename(const fs::path& file, std::string_view bytes, NewFileAccess access,
                          std::string& error) {
  struct stat old {};
  const bool hadFile = lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t createMode =
      hadFile || access == NewFileAccess::kOwnerOnly ? kOwnerOnlyMode : kDefaultMode;
  const fs::path temporary = TemporaryName(file);
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
  if (fd < 0) {
    error = Failed("cannot create a file beside it", errno);
    return false;
  }
  bool ok = (!hadFile || TakeOver(fd, old, error)) && WriteAll(fd, bytes, error);
  // The content must be on the disk before the name points at it.
  if (ok && ReplaceCalls().fsync(fd) != 0) {
    error = Failed("fsync", errno);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    error = Failed("close", errno);
    ok = false;
  }
  if (ok && ReplaceCalls().rename(temporary.c_str(), file.c_str()) != 0) {
    error = Failed("rename", errno);
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  SyncFolder(file);
  return true;
}

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace kestrava::platform
