// The side-light settings kept in "sidemodel.xml": the brightness (0 to 7) of 12 side lights,
// held in the upper four bits of one byte each, and a selected index. Read once at start;
// defaults are written back only when the file cannot be read.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

namespace kestrava::lighting {

class SideModelTable {
 public:
  static constexpr int kEntryCount = 12;
  static constexpr const char* kFileName = "sidemodel.xml";

  // The one table of the program, created empty on first use.
  static SideModelTable& Instance();

  SideModelTable() = default;

  // Remembers file and reads it. When it cannot be loaded, lights 0 to 2 get brightness 4 and
  // the others 7, the selected index 0, and the defaults are saved to file (a failed save goes
  // unreported); what was there but could not be read or parsed is kept as file + ".bad".
  // Returns whether the file was read.
  bool Load(const std::filesystem::path& file);

  // Writes the table to the remembered file, replacing it in one step. False on failure.
  bool Save() const;

  const std::filesystem::path& File() const { return file_; }
  // The stored bytes; the brightness sits in the upper four bits.
  const std::array<uint8_t, kEntryCount>& Entries() const { return entries_; }
  int Brightness(int index) const { return entries_[static_cast<size_t>(index)] >> 4; }
  int Selected() const { return selected_; }

 private:
  // keepWhatIsThere: what is at the file (it could not be read or parsed) is kept aside first.
  bool Write(bool keepWhatIsThere) const;

  std::filesystem::path file_;
  std::array<uint8_t, kEntryCount> entries_{};
  int selected_ = 0;
};

}  // namespace kestrava::lighting
