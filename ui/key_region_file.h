// The keyboard picture's key-region file: an XML document with the root "positions" and one
// element per key whose attributes "id", "value", "name", "color" and "rect" give the key's
// region. Element and attribute names are matched without regard to letter case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/model_records.h"

namespace kestrava::ui {

class KeyRegionFile {
 public:
  using KeyMap = std::map<int, kit::CoordButtonInfo>;

  // A key without a "color" attribute gets this colour; one whose colour text holds no number too.
  static constexpr uint32_t kDefaultColor = 0xFFFFFF;

  struct Result {
    KeyMap keys;        // by id; a later element with the same id replaces an earlier one
    std::string error;  // empty when the file was read; else what went wrong, naming the file
  };

  static Result Read(const std::filesystem::path& file);
  // The same from the document's text; `origin` names it in the error.
  static Result Parse(std::string_view text, const std::string& origin);

  // "color": spaces and every "#" removed, the rest read as a hexadecimal number (an optional
  // sign and 0x prefix allowed); kDefaultColor when no number is there.
  static uint32_t ParseColor(std::string_view text);
  // "rect": spaces removed, then "x,y,w,h" in decimal; reading stops at the first number that is
  // not there, and every number not read stays 0. The result is left x, top y, right x + w,
  // bottom y + h.
  static kit::KeyRect ParseRect(std::string_view text);
};

}  // namespace kestrava::ui
