#include "core/user_files_place.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include "core/diagnostics.h"

namespace kestrava {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProblemPrefix = "kestrava: ";

// A name nobody else in the folder uses at the same moment (threads, or a second process).
fs::path UniqueSibling(const fs::path& folder, const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return folder /
         (stem + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp");
}

// Whether we may create files in folder: tried for real, since permission bits do not tell
// about read-only mounts, access lists or an administrator's rights.
bool CanWriteIn(const fs::path& folder) {
  const fs::path probe = UniqueSibling(folder, ".write-check-");
  bool created = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    created = static_cast<bool>(out);
  }
  std::error_code ignored;
  if (created) fs::remove(probe, ignored);
  return created;
}

std::string Quoted(const fs::path& path) {
  // Appended, not concatenated: GCC 12 warns falsely about `"\"" + std::string` at -O3.
  std::string quoted(1, '"');
  quoted += path.string();
  quoted += '"';
  return quoted;
}

// What is at path, without following a final link. A missing path is no error; anything that
// keeps us from telling (a file where a folder should be, no permission) is.
fs::file_status Look(const fs::path& path, std::error_code& error) {
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) error.clear();
  return status;
}

// Creates folder and any missing parents, each readable by its owner only.
bool MakePrivateFolders(const fs::path& folder, std::error_code& error) {
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    const fs::file_status status = Look(p, error);
    if (error) return false;
    if (fs::exists(status)) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!fs::create_directory(*it, error) && error) return false;
    fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) return false;
  }
  if (!fs::is_directory(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

// Copies source to target through a temporary file beside target, so that target appears whole
// or not at all; an existing target is left alone.
bool CopyWhole(const fs::path& source, const fs::path& target, std::error_code& error) {
  errno = 0;
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    error = errno != 0 ? std::error_code(errno, std::generic_category())
                       : std::make_error_code(std::errc::io_error);
    return false;
  }
  // Appended, not concatenated: GCC 12 warns falsely about `"." + std::string` at -O3.
  std::string stem(".");
  stem += target.filename().string();
  stem += '-';
  const fs::path temporary = UniqueSibling(target.parent_path(), stem);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // The user's own copy, which recorded macros go into: nobody else's to read, from the start.
    std::error_code ignored;
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ignored);
    out << in.rdbuf();
    out.close();
    if (!out || in.bad()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      error = std::make_error_code(std::errc::io_error);
      return false;
    }
  }
  // Another instance may have seeded it meanwhile; its copy (or the user's file) wins.
  const fs::file_status there = Look(target, error);
  if (error || fs::exists(there)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return !error;
  }
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

void Seed(const fs::path& programFolder, UserFilesPlace& place) {
  for (const char* name : kUserFileNames) {
    const fs::path target = place.folder / name;
    const fs::path source = programFolder / name;
    std::error_code error;
    const fs::file_status there = Look(target, error);
    if (error) {
      place.problems.push_back("cannot look at " + Quoted(target) + ": " + error.message());
      continue;
    }
    if (fs::is_directory(there)) {
      place.problems.push_back(Quoted(target) + " is a folder, not a file: move it away so that " +
                               name + " can be read and saved");
      continue;
    }
    if (fs::exists(there)) continue;  // the user's own, never replaced
    if (!fs::is_regular_file(source, error)) continue;
    if (!CopyWhole(source, target, error)) {
      place.problems.push_back("could not copy " + Quoted(source) + " to " + Quoted(target) + ": " +
                               error.message());
    }
  }
}

}  // namespace

UserFilesPlace ResolveUserFiles(const fs::path& programFolder, const fs::path& userConfigFolder) {
  UserFilesPlace place;
  place.folder = programFolder;
  std::error_code error;
  const bool systemInstall = fs::exists(programFolder / kSystemInstallMarker, error);
  if (!systemInstall && CanWriteIn(programFolder)) return place;

  const std::string why =
      systemInstall ? "this copy is installed system-wide"
                    : "the program's folder " + Quoted(programFolder) + " is not writable";
  if (userConfigFolder.empty()) {
    place.problems.push_back(why +
                             ", and no configuration folder is known for this user (is "
                             "HOME set?): changes to macros and lighting will not be kept");
    return place;
  }
  if (!MakePrivateFolders(userConfigFolder, error)) {
    place.problems.push_back(why + ", and the folder for your settings " +
                             Quoted(userConfigFolder) + " cannot be made: " + error.message() +
                             "; changes to macros and lighting will not be kept");
    return place;
  }
  if (!CanWriteIn(userConfigFolder)) {
    place.problems.push_back(why + ", and the folder for your settings " +
                             Quoted(userConfigFolder) +
                             " is not writable: changes to macros and lighting will not be kept");
    return place;
  }
  place.folder = userConfigFolder;
  place.besideProgram = false;
  Seed(programFolder, place);
  return place;
}

fs::path UserFilesFolder(const fs::path& programFolder, const fs::path& userConfigFolder) {
  static std::mutex mutex;
  static std::map<fs::path, fs::path> resolved;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = resolved.find(programFolder);
  if (it != resolved.end()) return it->second;
  UserFilesPlace place = ResolveUserFiles(programFolder, userConfigFolder);
  for (const std::string& problem : place.problems) {
    WarnPrint("%s%s.\n", kProblemPrefix, problem.c_str());
  }
  return resolved.emplace(programFolder, std::move(place.folder)).first->second;
}

}  // namespace kestrava
