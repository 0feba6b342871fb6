// The copies that a save kept aside of a file (platform/file_replace.h), for tests that look
// at what was kept.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/file_replace.h"

namespace kestrava::testing {

// Oldest first.
inline std::vector<std::filesystem::path> KeptCopies(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> kept;
  std::error_code error;
  for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    if (platform::IsKeptAsideName(file, it->path().filename().string())) {
      kept.push_back(it->path());
    }
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

// The newest copy kept, or an empty path when none was.
inline std::filesystem::path NewestKeptCopy(const std::filesystem::path& file) {
  const std::vector<std::filesystem::path> kept = KeptCopies(file);
  return kept.empty() ? std::filesystem::path() : kept.back();
}

}  // namespace kestrava::testing
