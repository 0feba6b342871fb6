/*
 * Holds a fixed table of keys, measured in key units, and turns each entry into a pixel rectangle,
 * a default colour and an XML region entry. Everything derives from that one table: RegionOf
 * combines RectOf and ColorOf with the key's position in it, and WriteRegionFile walks it once,
 * building a document in memory before handing the text to the file replacement. Nothing here
 * keeps mutable state, so the calls can come in any order, but RegionOf needs a reference to an
 * element of the table itself.
 */
#include "tools/keyboard_picture/keyboard_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <pugixml.hpp>

#include "core/text.h"
#include "core/xml_file.h"
#include "platform/file_replace.h"

namespace kestrava::tools {

namespace {

// Rows of an ANSI full-size board: function row, number row, three letter rows, bottom row;
// each row runs across the main block, the navigation block and the numeric keypad.
constexpr double kNav = 15.25;  // left edge of the navigation block
// The navigation block is three units wide and ends at 18.25, which leaves a quarter unit before
// the keypad, the same gap as between the main block's right edge at 15 and kNav.
constexpr double kPad = 18.5;   // left edge of the numeric keypad
// The lower rows are placed relative to this, so changing it moves all of them together; the
// bottom row ends at 1.5 + 4 + 1 = 6.5 units.
constexpr double kRow1 = 1.5;   // the function row stands half a unit apart

// Each entry gives usage, x, y, width, height, legend and name, with positions and sizes in key
// units. A two-line legend puts the shifted symbol first. The order matters: RegionOf exports an
// entry's index as the region's value, so inserting or moving a key renumbers those after it. The
// declared size must follow the number of entries, because a shorter list would still compile and
// leave zeroed keys at the end.
constexpr std::array<KeyboardKey, 104> kKeys = {{
    {0x29, 0, 0, 1, 1, "Esc", "Escape"},
    {0x3A, 2, 0, 1, 1, "F1", "F1"},
    {0x3B, 3, 0, 1, 1, "F2", "F2"},
    {0x3C, 4, 0, 1, 1, "F3", "F3"},
    {0x3D, 5, 0, 1, 1, "F4", "F4"},
    {0x3E, 6.5, 0, 1, 1, "F5", "F5"},
    {0x3F, 7.5, 0, 1, 1, "F6", "F6"},
    {0x40, 8.5, 0, 1, 1, "F7", "F7"},
    {0x41, 9.5, 0, 1, 1, "F8", "F8"},
    {0x42, 11, 0, 1, 1, "F9", "F9"},
    {0x43, 12, 0, 1, 1, "F10", "F10"},
    {0x44, 13, 0, 1, 1, "F11", "F11"},
    {0x45, 14, 0, 1, 1, "F12", "F12"},
    {0x46, kNav, 0, 1, 1, "PrtSc", "Print Screen"},
    {0x47, kNav + 1, 0, 1, 1, "ScrLk", "Scroll Lock"},
    {0x48, kNav + 2, 0, 1, 1, "Pause", "Pause"},

    {0x35, 0, kRow1, 1, 1, "~\n`", "Grave Accent"},
    {0x1E, 1, kRow1, 1, 1, "!\n1", "1"},
    {0x1F, 2, kRow1, 1, 1, "@\n2", "2"},
    {0x20, 3, kRow1, 1, 1, "#\n3", "3"},
    {0x21, 4, kRow1, 1, 1, "$\n4", "4"},
    {0x22, 5, kRow1, 1, 1, "%\n5", "5"},
    {0x23, 6, kRow1, 1, 1, "^\n6", "6"},
    {0x24, 7, kRow1, 1, 1, "&\n7", "7"},
    {0x25, 8, kRow1, 1, 1, "*\n8", "8"},
    {0x26, 9, kRow1, 1, 1, "(\n9", "9"},
    {0x27, 10, kRow1, 1, 1, ")\n0", "0"},
    {0x2D, 11, kRow1, 1, 1, "_\n-", "Minus"},
    {0x2E, 12, kRow1, 1, 1, "+\n=", "Equals"},
    {0x2A, 13, kRow1, 2, 1, "Backspace", "Backspace"},
    {0x49, kNav, kRow1, 1, 1, "Ins", "Insert"},
    {0x4A, kNav + 1, kRow1, 1, 1, "Home", "Home"},
    {0x4B, kNav + 2, kRow1, 1, 1, "PgUp", "Page Up"},
    {0x53, kPad, kRow1, 1, 1, "Num", "Num Lock"},
    {0x54, kPad + 1, kRow1, 1, 1, "/", "Keypad Slash"},
    {0x55, kPad + 2, kRow1, 1, 1, "*", "Keypad Asterisk"},
    {0x56, kPad + 3, kRow1, 1, 1, "-", "Keypad Minus"},

    {0x2B, 0, kRow1 + 1, 1.5, 1, "Tab", "Tab"},
    {0x14, 1.5, kRow1 + 1, 1, 1, "Q", "Q"},
    {0x1A, 2.5, kRow1 + 1, 1, 1, "W", "W"},
    {0x08, 3.5, kRow1 + 1, 1, 1, "E", "E"},
    {0x15, 4.5, kRow1 + 1, 1, 1, "R", "R"},
    {0x17, 5.5, kRow1 + 1, 1, 1, "T", "T"},
    {0x1C, 6.5, kRow1 + 1, 1, 1, "Y", "Y"},
    {0x18, 7.5, kRow1 + 1, 1, 1, "U", "U"},
    {0x0C, 8.5, kRow1 + 1, 1, 1, "I", "I"},
    {0x12, 9.5, kRow1 + 1, 1, 1, "O", "O"},
    {0x13, 10.5, kRow1 + 1, 1, 1, "P", "P"},
    {0x2F, 11.5, kRow1 + 1, 1, 1, "{\n[", "Left Bracket"},
    {0x30, 12.5, kRow1 + 1, 1, 1, "}\n]", "Right Bracket"},
    {0x31, 13.5, kRow1 + 1, 1.5, 1, "|\n\\", "Backslash"},
    {0x4C, kNav, kRow1 + 1, 1, 1, "Del", "Delete"},
    {0x4D, kNav + 1, kRow1 + 1, 1, 1, "End", "End"},
    {0x4E, kNav + 2, kRow1 + 1, 1, 1, "PgDn", "Page Down"},
    {0x5F, kPad, kRow1 + 1, 1, 1, "7", "Keypad 7"},
    {0x60, kPad + 1, kRow1 + 1, 1, 1, "8", "Keypad 8"},
    {0x61, kPad + 2, kRow1 + 1, 1, 1, "9", "Keypad 9"},
    {0x57, kPad + 3, kRow1 + 1, 1, 2, "+", "Keypad Plus"},

    {0x39, 0, kRow1 + 2, 1.75, 1, "Caps", "Caps Lock"},
    {0x04, 1.75, kRow1 + 2, 1, 1, "A", "A"},
    {0x16, 2.75, kRow1 + 2, 1, 1, "S", "S"},
    {0x07, 3.75, kRow1 + 2, 1, 1, "D", "D"},
    {0x09, 4.75, kRow1 + 2, 1, 1, "F", "F"},
    {0x0A, 5.75, kRow1 + 2, 1, 1, "G", "G"},
    {0x0B, 6.75, kRow1 + 2, 1, 1, "H", "H"},
    {0x0D, 7.75, kRow1 + 2, 1, 1, "J", "J"},
    {0x0E, 8.75, kRow1 + 2, 1, 1, "K", "K"},
    {0x0F, 9.75, kRow1 + 2, 1, 1, "L", "L"},
    {0x33, 10.75, kRow1 + 2, 1, 1, ":\n;", "Semicolon"},
    {0x34, 11.75, kRow1 + 2, 1, 1, "\"\n'", "Apostrophe"},
    {0x28, 12.75, kRow1 + 2, 2.25, 1, "Enter", "Enter"},
    {0x5C, kPad, kRow1 + 2, 1, 1, "4", "Keypad 4"},
    {0x5D, kPad + 1, kRow1 + 2, 1, 1, "5", "Keypad 5"},
    {0x5E, kPad + 2, kRow1 + 2, 1, 1, "6", "Keypad 6"},

    {0xE1, 0, kRow1 + 3, 2.25, 1, "Shift", "Left Shift"},
    {0x1D, 2.25, kRow1 + 3, 1, 1, "Z", "Z"},
    {0x1B, 3.25, kRow1 + 3, 1, 1, "X", "X"},
    {0x06, 4.25, kRow1 + 3, 1, 1, "C", "C"},
    {0x19, 5.25, kRow1 + 3, 1, 1, "V", "V"},
    {0x05, 6.25, kRow1 + 3, 1, 1, "B", "B"},
    {0x11, 7.25, kRow1 + 3, 1, 1, "N", "N"},
    {0x10, 8.25, kRow1 + 3, 1, 1, "M", "M"},
    {0x36, 9.25, kRow1 + 3, 1, 1, "<\n,", "Comma"},
    {0x37, 10.25, kRow1 + 3, 1, 1, ">\n.", "Period"},
    {0x38, 11.25, kRow1 + 3, 1, 1, "?\n/", "Slash"},
    {0xE5, 12.25, kRow1 + 3, 2.75, 1, "Shift", "Right Shift"},
    {0x52, kNav + 1, kRow1 + 3, 1, 1, "\u2191", "Up Arrow"},
    {0x59, kPad, kRow1 + 3, 1, 1, "1", "Keypad 1"},
    {0x5A, kPad + 1, kRow1 + 3, 1, 1, "2", "Keypad 2"},
    {0x5B, kPad + 2, kRow1 + 3, 1, 1, "3", "Keypad 3"},
    {0x58, kPad + 3, kRow1 + 3, 1, 2, "Enter", "Keypad Enter"},

    {0xE0, 0, kRow1 + 4, 1.25, 1, "Ctrl", "Left Ctrl"},
    {0xE3, 1.25, kRow1 + 4, 1.25, 1, "Win", "Left Win"},
    {0xE2, 2.5, kRow1 + 4, 1.25, 1, "Alt", "Left Alt"},
    {0x2C, 3.75, kRow1 + 4, 6.25, 1, "", "Space"},
    {0xE6, 10, kRow1 + 4, 1.25, 1, "Alt", "Right Alt"},
    {0xE7, 11.25, kRow1 + 4, 1.25, 1, "Win", "Right Win"},
    {0x65, 12.5, kRow1 + 4, 1.25, 1, "Menu", "Menu"},
    {0xE4, 13.75, kRow1 + 4, 1.25, 1, "Ctrl", "Right Ctrl"},
    {0x50, kNav, kRow1 + 4, 1, 1, "\u2190", "Left Arrow"},
    {0x51, kNav + 1, kRow1 + 4, 1, 1, "\u2193", "Down Arrow"},
    {0x4F, kNav + 2, kRow1 + 4, 1, 1, "\u2192", "Right Arrow"},
    {0x62, kPad, kRow1 + 4, 2, 1, "0", "Keypad 0"},
    {0x63, kPad + 2, kRow1 + 4, 1, 1, ".", "Keypad Period"},
}};

// Hue sweep of the default colours, from red at the left edge to violet at the right.
constexpr double kHueSpanDegrees = 290.0;
// Below 1, so that the weakest channel stays at 0.15 of full scale, 38 of 255, instead of dropping
// to zero.
constexpr double kLightingSaturation = 0.85;

// Converts a hue to 0xRRGGBB at full brightness. For hue 90 and saturation 0.85, h is 1.5 and
// second is 0.425, so case 1 gives r 0.425 and g 0.85; adding the lift of 0.15 to each channel
// yields 147, 255 and 38, or 0x93FF26.
uint32_t RgbFromHue(double hueDegrees, double saturation) {
  // For a hue of zero or more this lies in [0, 6), one whole number per 60-degree sector. fmod
  // keeps the sign, so a negative hue would not wrap round to the matching sector.
  const double h = std::fmod(hueDegrees, 360.0) / 60.0;
  const double chroma = saturation;
  // Rises from 0 at even h to chroma at odd h and falls again, so colours meet without a jump
  // where the sectors change.
  const double second = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = chroma;
      g = second;
      break;
    case 1:
      r = second;
      g = chroma;
      break;
    case 2:
      g = chroma;
      b = second;
      break;
    case 3:
      g = second;
      b = chroma;
      break;
    case 4:
      r = second;
      b = chroma;
      break;
    default:
      r = chroma;
      b = second;
      break;
  }
  const double lift = 1.0 - chroma;  // value 1: the brightest colour of that hue
  // The clamp absorbs rounding error in the sum, which keeps each channel within 8 bits and out of
  // its neighbour's bits when they are packed.
  auto channel = [lift](double c) {
    return static_cast<uint32_t>(std::lround(std::clamp(c + lift, 0.0, 1.0) * 255.0));
  };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

int Pixels(double units) { return static_cast<int>(std::lround(units * KeyboardLayout::kUnit)); }

}  // namespace

std::span<const KeyboardKey> KeyboardLayout::Keys() { return kKeys; }

// Rounds each edge from its position in units rather than rounding a width. Keys that touch, such
// as Tab ending at 1.5 and Q starting there, therefore round to the same pixel, and the gap
// between them is exactly two insets.
kit::KeyRect KeyboardLayout::RectOf(const KeyboardKey& key) {
  return {
      .left = kCaseMargin + Pixels(key.x) + kKeyInset,
      .top = kCaseMargin + Pixels(key.y) + kKeyInset,
      .right = kCaseMargin + Pixels(key.x + key.width) - kKeyInset,
      .bottom = kCaseMargin + Pixels(key.y + key.height) - kKeyInset,
  };
}

// Only the horizontal centre counts, so keys centred on the same x share a colour whatever their
// row: Keypad Plus and Keypad Enter, both centred at 22 units, come out alike.
uint32_t KeyboardLayout::ColorOf(const KeyboardKey& key) {
  const double centre = key.x + key.width / 2;
  return RgbFromHue(centre / kFieldWidthUnits * kHueSpanDegrees, kLightingSaturation);
}

kit::CoordButtonInfo KeyboardLayout::RegionOf(const KeyboardKey& key) {
  kit::CoordButtonInfo info;
  info.id = key.usage;
  // Pointer subtraction gives the index, 0 for Escape and 1 for F1. It is defined only for an
  // element of kKeys, so a caller must not pass a copy; loops over Keys() have to bind by
  // reference.
  info.value = static_cast<int>(&key - kKeys.data());
  info.name = WideFromUtf8(key.name);
  info.rect = RectOf(key);
  info.color = ColorOf(key);
  return info;
}

bool KeyboardLayout::WriteRegionFile(const std::filesystem::path& file, std::string& error) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("positions");
  for (const KeyboardKey& key : kKeys) {
    const kit::CoordButtonInfo info = RegionOf(key);
    char color[16];
    // Padded to six digits, so a colour with a small red channel keeps its leading zeros.
    std::snprintf(color, sizeof color, "#%06X", info.color);
    char rect[64];
    // The file stores left, top, width and height, whereas KeyRect holds right and bottom edges,
    // hence the subtractions.
    std::snprintf(rect, sizeof rect, "%d,%d,%d,%d", info.rect.left, info.rect.top,
                  info.rect.right - info.rect.left, info.rect.bottom - info.rect.top);
    pugi::xml_node node = root.append_child("key");
    node.append_attribute("id") = info.id;
    node.append_attribute("value") = info.value;
    // Taken from the table because info.name is already a wide string, while this attribute is
    // given UTF-8. pugixml copies attribute text, so the local color and rect buffers may go out
    // of scope after each key.
    node.append_attribute("name") = key.name;
    node.append_attribute("color") = color;
    node.append_attribute("rect") = rect;
  }
  const platform::FileReplaceResult saved = platform::ReplaceFileContent(file, XmlText(doc));
  // The error text is set only on this path; after a success the caller's string is left as it
  // was.
  if (!saved) {
    error = "cannot write the key-region file: " + saved.error;
    return false;
  }
  return true;
}

}  // namespace kestrava::tools
