// Who may be behind kbsim's socket. The daemon and its clients talk only to their own user (or
// to root, who can reach everything anyway): a socket file of someone else is not connected to,
// a daemon whose peer credentials name someone else is dropped, and the private folder that
// holds the default socket where no runtime folder is set must be the user's alone. Otherwise
// another user could take the name first and be talked to. POSIX local sockets only.
#pragma once

#include <string>

namespace kestrava::emulator {

// The folder of the default socket without a usable $XDG_RUNTIME_DIR: /tmp/kbsim-<uid>.
std::string SimFallbackFolder();

// Whether the folder is a real folder (not a link to one) of ours, closed to everyone else; when
// create is set, it is made (mode 0700) where nothing is. *error says why not.
bool MakePrivateFolder(const std::string& folder, bool create, std::string* error);

// Whether a folder given by the environment is ours and closed to others (a link there is
// followed: the variable is the user's own setting).
bool IsPrivateFolder(const std::string& folder);

// Whether the socket file at path belongs to us (or root). False with *error empty when there
// is nothing at path (no daemon); with the reason when something else is there.
bool IsTrustedSocket(const std::string& path, std::string* error);

// Whether the process at the other end of a connected local socket runs as us (or root).
bool IsTrustedPeer(int fd, std::string* error);

}  // namespace kestrava::emulator
