// Linux input key codes (evdev) and the virtual-key codes with extended flag that the program's
// hook and injection interfaces speak. X keycodes are the evdev codes plus kXKeycodeOffset.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrava::platform::evdev {

inline constexpr uint32_t kXKeycodeOffset = 8;

struct VirtualKey {
  uint32_t code = 0;
  bool extended = false;
};

// What the system would report for the key: keypad keys as their NumLock-on keys, the right
// Shift key without the extended flag.
std::optional<VirtualKey> VirtualKeyFromEvdev(uint32_t evdevCode);
// The key that produces this virtual key. Keys whose extended and plain forms are different
// keys (Home and keypad 7) are told apart by the flag; otherwise the flag is not needed.
std::optional<uint32_t> EvdevFromVirtualKey(uint32_t virtualKey, bool extended);

}  // namespace kestrava::platform::evdev
