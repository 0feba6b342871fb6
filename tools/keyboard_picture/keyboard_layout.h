// The one table of the keyboard picture: every key of a full-size (104-key) keyboard with its HID
// usage, caption, name and place. The picture generator draws from it and writes the key-region
// file from it, so the clickable regions always sit on the keys that are drawn.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "core/model_records.h"

namespace kestrava::tools {

// Positions and sizes are in key units (1 = one letter key) from the top-left of the key field.
struct KeyboardKey {
  int usage;    // USB HID keyboard-page usage, the key's id in the region file
  double x, y;  // multiples of a quarter unit, so pixel edges come out whole
  double width, height;
  const char*
      caption;       // drawn on the key; "\n" separates the shifted symbol above from the key's own
  const char* name;  // tooltip and accessible name
};

class KeyboardLayout {
 public:
  // Pixels at scale 1; the 2x images are drawn on the same geometry with every length doubled.
  static constexpr int kUnit = 40;
  static constexpr int kCaseMargin = 16;  // case around the key field
  static constexpr int kKeyInset = 2;     // half the gap between neighbouring key regions
  static constexpr double kFieldWidthUnits = 22.5;
  static constexpr double kFieldHeightUnits = 6.5;
  static constexpr int kImageWidth = 2 * kCaseMargin + static_cast<int>(kFieldWidthUnits * kUnit);
  static constexpr int kImageHeight = 2 * kCaseMargin + static_cast<int>(kFieldHeightUnits * kUnit);

  static std::span<const KeyboardKey> Keys();

  // The key's region in picture pixels at scale 1 (right and bottom exclusive).
  static kit::KeyRect RectOf(const KeyboardKey& key);
  // The lighting colour of the key, 0xRRGGBB: a rainbow across the board, as the keyboard's
  // default wave effect looks.
  static uint32_t ColorOf(const KeyboardKey& key);
  // The region record of the key as the picture control reads it back from the file. `value`
  // carries the key's position in the table (left to right, row by row).
  static kit::CoordButtonInfo RegionOf(const KeyboardKey& key);

  // Writes the key-region file (root "positions", one "key" element per key). On failure returns
  // false and says why in `error`.
  static bool WriteRegionFile(const std::filesystem::path& file, std::string& error);
};

}  // namespace kestrava::tools
