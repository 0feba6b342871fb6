// The constant table that links the virtual-key codes of key events, the USB HID keyboard usages
// that the keyboard and our files use, and the key labels shown to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrava::macro {

// vk carries 0x100 in the rows of keys that the system reports with the extended flag.
struct KeyNameEntry {
  uint16_t vk;
  uint16_t usage;
  const wchar_t* label;
};

class KeyNameTable {
 public:
  static constexpr size_t kRowCount = 115;
  static constexpr uint16_t kExtendedFlag = 0x100;

  static std::span<const KeyNameEntry, kRowCount> Rows();

  // The row of a key event: first with the extended flag folded into the code, then, when no
  // row matches, once more without it. Null when neither walk finds a row.
  static const KeyNameEntry* FindByVirtualKey(uint32_t virtualKey, bool extended);
  // The first row with this usage, in table order; null when there is none.
  static const KeyNameEntry* FindByUsage(uint32_t usage);

  // What the callers take from a lookup: 0 and the empty label when there was no row.
  static int UsageOf(const KeyNameEntry* entry) { return entry ? entry->usage : 0; }
  static const wchar_t* LabelOf(const KeyNameEntry* entry) { return entry ? entry->label : L""; }
};

}  // namespace kestrava::macro
