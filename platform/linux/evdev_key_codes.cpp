#include "platform/linux/evdev_key_codes.h"

#include <span>

namespace kestrava::platform::evdev {

namespace {

struct Row {
  uint16_t evdev;
  uint16_t vk;
  bool extended;
};

// Codes from linux/input-event-codes.h; virtual keys as the system's hook reports them.
constexpr Row kRows[] = {
    {1, 0x1B, false},  // Esc
    {2, 0x31, false},   {3, 0x32, false},  {4, 0x33, false},  {5, 0x34, false},
    {6, 0x35, false},   {7, 0x36, false},  {8, 0x37, false},  {9, 0x38, false},
    {10, 0x39, false},  {11, 0x30, false}, {12, 0xBD, false},  // minus
    {13, 0xBB, false},                                         // equal
    {14, 0x08, false},                                         // backspace
    {15, 0x09, false},                                         // tab
    {16, 0x51, false},  {17, 0x57, false}, {18, 0x45, false}, {19, 0x52, false},
    {20, 0x54, false},  {21, 0x59, false}, {22, 0x55, false}, {23, 0x49, false},
    {24, 0x4F, false},  {25, 0x50, false}, {26, 0xDB, false},  // [
    {27, 0xDD, false},                                         // ]
    {28, 0x0D, false},                                         // Enter
    {29, 0xA2, false},                                         // left Ctrl
    {30, 0x41, false},  {31, 0x53, false}, {32, 0x44, false}, {33, 0x46, false},
    {34, 0x47, false},  {35, 0x48, false}, {36, 0x4A, false}, {37, 0x4B, false},
    {38, 0x4C, false},  {39, 0xBA, false},  // ;
    {40, 0xDE, false},                      // '
    {41, 0xC0, false},                      // `
    {42, 0xA0, false},                      // left Shift
    {43, 0xDC, false},                      // backslash
    {44, 0x5A, false},  {45, 0x58, false}, {46, 0x43, false}, {47, 0x56, false},
    {48, 0x42, false},  {49, 0x4E, false}, {50, 0x4D, false}, {51, 0xBC, false},  // ,
    {52, 0xBE, false},                                                            // .
    {53, 0xBF, false},                                                            // /
    {54, 0xA1, false},  // right Shift: not an extended key
    {55, 0x6A, false},  // keypad *
    {56, 0xA4, false},  // left Alt
    {57, 0x20, false},  // space
    {58, 0x14, false},  // Caps Lock
    {59, 0x70, false},  {60, 0x71, false}, {61, 0x72, false}, {62, 0x73, false},
    {63, 0x74, false},  {64, 0x75, false}, {65, 0x76, false}, {66, 0x77, false},
    {67, 0x78, false},  {68, 0x79, false},                     // F1 to F10
    {69, 0x90, true},                                          // Num Lock
    {70, 0x91, false},                                         // Scroll Lock
    {71, 0x67, false},  {72, 0x68, false}, {73, 0x69, false},  // keypad 7 8 9
    {74, 0x6D, false},                                         // keypad -
    {75, 0x64, false},  {76, 0x65, false}, {77, 0x66, false},  // keypad 4 5 6
    {78, 0x6B, false},                                         // keypad +
    {79, 0x61, false},  {80, 0x62, false}, {81, 0x63, false},  // keypad 1 2 3
    {82, 0x60, false},                                         // keypad 0
    {83, 0x6E, false},                                         // keypad .
    {86, 0xE2, false},                                         // the key left of Z on ISO keyboards
    {87, 0x7A, false},  {88, 0x7B, false},                     // F11 F12
    {96, 0x0D, true},                                          // keypad Enter
    {97, 0xA3, true},                                          // right Ctrl
    {98, 0x6F, true},                                          // keypad /
    {99, 0x2C, true},                                          // Print Screen
    {100, 0xA5, true},                                         // right Alt
    {102, 0x24, true},                                         // Home
    {103, 0x26, true},                                         // Up
    {104, 0x21, true},                                         // Page Up
    {105, 0x25, true},                                         // Left
    {106, 0x27, true},                                         // Right
    {107, 0x23, true},                                         // End
    {108, 0x28, true},                                         // Down
    {109, 0x22, true},                                         // Page Down
    {110, 0x2D, true},                                         // Insert
    {111, 0x2E, true},                                         // Delete
    {119, 0x13, false},                                        // Pause
    {125, 0x5B, true},                                         // left Windows key
    {126, 0x5C, true},                                         // right Windows key
    {127, 0x5D, true},                                         // menu key
};

// The keypad keys in the form the system reports with NumLock off: the navigation keys without
// the extended flag. Only for the way from virtual key to key.
constexpr Row kNumLockOff[] = {
    {71, 0x24, false}, {72, 0x26, false}, {73, 0x21, false}, {75, 0x25, false},
    {76, 0x0C, false}, {77, 0x27, false}, {79, 0x23, false}, {80, 0x28, false},
    {81, 0x22, false}, {82, 0x2D, false}, {83, 0x2E, false},
};

std::optional<uint32_t> FindExact(std::span<const Row> rows, uint32_t virtualKey, bool extended) {
  for (const Row& row : rows) {
    if (row.vk == virtualKey && row.extended == extended) return row.evdev;
  }
  return std::nullopt;
}

}  // namespace

std::optional<VirtualKey> VirtualKeyFromEvdev(uint32_t evdevCode) {
  for (const Row& row : kRows) {
    if (row.evdev == evdevCode) return VirtualKey{row.vk, row.extended};
  }
  return std::nullopt;
}

std::optional<uint32_t> EvdevFromVirtualKey(uint32_t virtualKey, bool extended) {
  if (auto code = FindExact(kRows, virtualKey, extended)) return code;
  if (auto code = FindExact(kNumLockOff, virtualKey, extended)) return code;
  // A flag the key does not need (the right Shift key as some tables list it) is ignored.
  for (const Row& row : kRows) {
    if (row.vk == virtualKey) return row.evdev;
  }
  return std::nullopt;
}

}  // namespace kestrava::platform::evdev
