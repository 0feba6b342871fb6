// A fresh folder inside the running program's folder, removed with everything in it: for
// controls that read their files relative to the program's folder.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/program_folder.h"

namespace kestrava::testing {

class ProgramFolderFiles {
 public:
  ProgramFolderFiles() {
    static std::atomic<int> counter{0};
    relative_ = "test-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    path_ = platform::ProgramFolder() / relative_;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ProgramFolderFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProgramFolderFiles(const ProgramFolderFiles&) = delete;
  ProgramFolderFiles& operator=(const ProgramFolderFiles&) = delete;

  // The name of a file of this folder relative to the program's folder.
  std::string Relative(const std::string& name) const { return relative_ + "/" + name; }
  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  std::string relative_;
  std::filesystem::path path_;
};

}  // namespace kestrava::testing
