#include "platform/file_replace.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/xml_file.h"
#include "platform/os_file_replace.h"

namespace kestrava::platform {

namespace fs = std::filesystem;

namespace {

// Copies of one file kept within the same second are numbered 01 up to this: two digits, so
// that the names sort in time order.
constexpr int kMaxSameSecondCopies = 99;

std::string Quoted(const fs::path& path) {
  std::string quoted(1, '"');
  quoted += path.string();
  quoted += '"';
  return quoted;
}

const char* KindName(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::symlink:
      return "a symbolic link";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "not a regular file";
  }
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the file holds exactly bytes: a save that would change nothing leaves the file, its
// time and its inode as they are.
bool HoldsAlready(const fs::path& file, std::string_view bytes) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error || size != bytes.size()) return false;
  const FileBytes read = ReadWholeFile(file);
  return read.readable && read.bytes == bytes;
}

// Removes the oldest kept copies beyond the limit. The names sort by their time.
void PruneKeptCopies(const fs::path& file) {
  std::error_code error;
  std::vector<fs::path> kept;
  for (fs::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), error), end;
       !error && it != end; it.increment(error)) {
    // A folder kept aside may hold anything of the user's: it stays, and does not count.
    std::error_code ignored;
    if (IsKeptAsideName(file, it->path().filename().string()) &&
        !fs::is_directory(it->symlink_status(ignored))) {
      kept.push_back(it->path());
    }
  }
  std::sort(kept.begin(), kept.end());
  const size_t limit = kKeptAsideLimit;
  for (size_t i = 0; i + limit < kept.size(); ++i) fs::remove(kept[i], error);
}

// Moves what is at file to a new kept-aside name. False with the reason when it could not.
bool KeepAside(const fs::path& file, fs::path& aside, std::string& why) {
  const std::string stamp = LocalTimeStamp();
  const auto name = [&](int n) {
    char number[8];
    std::snprintf(number, sizeof number, "-%02d", n);
    fs::path candidate = file;
    candidate += "." + stamp + number + kKeptAsideSuffix;
    return candidate;
  };
  // After the last number taken this second, even if older ones have gone since: the names
  // must keep their time order.
  std::error_code error;
  int next = 1;
  for (int n = 1; n <= kMaxSameSecondCopies; ++n) {
    if (fs::exists(fs::symlink_status(name(n), error))) next = n + 1;
  }
  if (next > kMaxSameSecondCopies) {
    why = "too many copies kept aside this second";
    return false;
  }
  fs::path candidate = name(next);
  fs::rename(file, candidate, error);
  if (error) {
    why = "could not keep it as " + Quoted(candidate) + ": " + error.message();
    return false;
  }
  aside = std::move(candidate);
  PruneKeptCopies(file);
  return true;
}

}  // namespace

bool IsKeptAsideName(const fs::path& file, const std::string& name) {
  const std::string prefix = file.filename().string() + ".";
  const std::string_view suffix = kKeptAsideSuffix;
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  // YYYYMMDD-HHMMSS-NN
  std::string_view stamp(name);
  stamp = stamp.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return stamp.size() == 18 && stamp[8] == '-' && stamp[15] == '-' &&
         AllDigits(stamp.substr(0, 8)) && AllDigits(stamp.substr(9, 6)) &&
         AllDigits(stamp.substr(16, 2));
}

FileReplaceResult ReplaceFileContent(const fs::path& file, std::string_view bytes,
                                     const FileReplaceOptions& options) {
  FileReplaceResult result;
  std::error_code error;
  const fs::file_status there = fs::symlink_status(file, error);
  if (error && there.type() != fs::file_type::not_found) {
    result.error = "cannot look at " + Quoted(file) + ": " + error.message();
    return result;
  }
  const bool present = fs::exists(there);
  if (present && options.keepAside) {
    std::string why;
    if (!KeepAside(file, result.keptAside, why)) {
      // What could not be read may still be the user's: rather no save than a lost file.
      result.error = "not saving " + Quoted(file) + ": " + why;
      return result;
    }
  } else if (present && !fs::is_regular_file(there)) {
    result.error = "not saving " + Quoted(file) + ": it is " + KindName(there.type()) +
                   ", which is left as it is";
    return result;
  } else if (present && HoldsAlready(file, bytes)) {
    result.ok = true;
    return result;
  }
  std::string why;
  if (!WriteBesideAndRename(file, bytes, options.newFileAccess, why)) {
    result.error = "could not save " + Quoted(file) + ": " + why;
    return result;
  }
  result.ok = true;
  result.written = true;
  return result;
}

}  // namespace kestrava::platform
