// Replacing a file the programs write (macro and lighting files, a firmware image asked for) so
// that a crash or a power cut leaves the old content or the new one, never a mix or an empty
// file. The new content goes to a new file beside the old one, reaches the disk, and is renamed
// over it; the old file's permissions (and owner, where we may) carry over. Nothing that is not
// a regular file is replaced, and a file that holds the content already is left untouched.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrava::platform {

// Who may read a file that is created where there was none. A file that was there keeps its
// own permissions whatever this says.
enum class NewFileAccess {
  kDefault,    // as the system's defaults give (the umask on Linux)
  kOwnerOnly,  // its owner only: files that may hold typed text (recorded macros)
};

struct FileReplaceOptions {
  NewFileAccess newFileAccess = NewFileAccess::kDefault;
  // Whatever is at the path (a file that could not be read or parsed, a folder, a link) is
  // first moved aside under KeptAsideName, rather than refused.
  bool keepAside = false;
};

struct FileReplaceResult {
  bool ok = false;
  bool written = false;             // false when the file held the content already, or on failure
  std::string error;                // what failed and why, for the user, when !ok
  std::filesystem::path keptAside;  // where what was there went, when it was moved
  explicit operator bool() const { return ok; }
};

// What is kept aside is named "<file>.<YYYYMMDD-HHMMSS-NN>.bad", local time and a number within
// the second (01 first), so that the names sort in time order; at most
// kKeptAsideLimit such copies of one file stay (the oldest files go first; folders kept aside
// are never removed).
inline constexpr const char* kKeptAsideSuffix = ".bad";
inline constexpr int kKeptAsideLimit = 5;

// Whether `name` (a file name, no folder) is one of the names `file`'s copies are kept under.
bool IsKeptAsideName(const std::filesystem::path& file, const std::string& name);

// Replaces file's content with bytes as said above. Refused, with what is there left as it is,
// when the path holds anything but a regular file and options.keepAside is false; the reason
// says what is there. Never follows a link at the path.
FileReplaceResult ReplaceFileContent(const std::filesystem::path& file, std::string_view bytes,
                                     const FileReplaceOptions& options = {});

}  // namespace kestrava::platform
