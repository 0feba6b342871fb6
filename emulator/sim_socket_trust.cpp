/*
 * Judges folders, socket files and connected peers by the user id the kernel reports for them.
 * Folders go through OursAndClosed, which wants the effective user itself; sockets and peers go
 * through TrustedUser, which also admits root. No state is kept between calls.
 */
#include "emulator/sim_socket_trust.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrava::emulator {
namespace {

constexpr const char* kFallbackPrefix = "/tmp/kbsim-";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr uid_t kRoot = 0;

bool TrustedUser(uid_t uid) { return uid == geteuid() || uid == kRoot; }

// Any group or other bit fails: 0700 passes, 0750 does not.
bool OursAndClosed(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::string SimFallbackFolder() { return kFallbackPrefix + std::to_string(geteuid()); }

bool MakePrivateFolder(const std::string& folder, bool create, std::string* error) {
  // EEXIST is no failure here: whatever already has the name is judged by the checks below.
  if (create && mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    *error = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat, since stat would follow a link and judge its target; a link itself fails S_ISDIR.
  if (lstat(folder.c_str(), &st) != 0) {
    *error = folder + ": " + std::strerror(errno);
    return false;
  }
  if (!OursAndClosed(st)) {
    *error = folder + " is not a folder of user " + std::to_string(geteuid()) +
             " closed to others (someone else may have made it); give --socket PATH";
    return false;
  }
  return true;
}

bool IsPrivateFolder(const std::string& folder) {
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && OursAndClosed(st);
}

bool IsTrustedSocket(const std::string& path, std::string* error) {
  error->clear();
  struct stat st {};
  // Followed: what counts is the socket a link leads to, and whose it is.
  if (stat(path.c_str(), &st) != 0) {
    // ENOENT, which a dangling link gives too, leaves *error empty, so callers can tell an absent
    // daemon from a refusal.
    if (errno != ENOENT) *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    *error = path + " is not a socket";
    return false;
  }
  if (!TrustedUser(st.st_uid)) {
    *error = "the socket " + path + " belongs to user " + std::to_string(st.st_uid) +
             ", not to us; not used";
    return false;
  }
  return true;
}

bool IsTrustedPeer(int fd, std::string* error) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel recorded these credentials when the connection was set up; a later change of user
  // does not show.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    *error = std::string("cannot learn who serves the socket: ") + std::strerror(errno);
    return false;
  }
  if (!TrustedUser(peer.uid)) {
    *error = "the process behind the socket runs as user " + std::to_string(peer.uid) +
             ", not as us; not used";
    return false;
  }
  return true;
}

}  // namespace kestrava::emulator
