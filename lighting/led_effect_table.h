// The lighting-effect settings kept in "ledeffect.xml": 21 entries of brightness, speed,
// direction and selection, and a selected index. Read once at start; defaults are written back
// only when the file cannot be read.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

namespace kestrava::lighting {

class LedEffectTable {
 public:
  static constexpr int kEntryCount = 21;
  static constexpr const char* kFileName = "ledeffect.xml";

  // Byte order of an entry as the program keeps it.
  struct Entry {
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t deriction = 0;
    uint8_t selection = 0;
    bool operator==(const Entry&) const = default;
  };

  // What an unreadable file is replaced with.
  static constexpr Entry kDefaultEntry{3, 1, 0, 1};

  // The one table of the program, created empty on first use.
  static LedEffectTable& Instance();

  LedEffectTable() = default;

  // Remembers file and reads it. When it cannot be loaded, every entry gets the default, the
  // selected index 0, and the defaults are saved to file (a failed save goes unreported); what
  // was there but could not be read or parsed is kept as file + ".bad". Returns whether the
  // file was read.
  bool Load(const std::filesystem::path& file);

  // Writes the table to the remembered file, replacing it in one step. False on failure.
  bool Save() const;

  const std::filesystem::path& File() const { return file_; }
  const std::array<Entry, kEntryCount>& Entries() const { return entries_; }
  int Selected() const { return selected_; }

 private:
  // keepWhatIsThere: what is at the file (it could not be read or parsed) is kept aside first.
  bool Write(bool keepWhatIsThere) const;

  std::filesystem::path file_;
  std::array<Entry, kEntryCount> entries_{};
  int selected_ = 0;
};

}  // namespace kestrava::lighting
