// Synthetic key input: presses and releases that the system delivers as if typed, used to play
// assignments back on the PC.
#pragma once

#include <cstdint>
#include <memory>

namespace kestrava::platform {

class KeyInjection {
 public:
  virtual ~KeyInjection() = default;

  // One press or release of the key with this virtual-key code and extended flag. extraInfo
  // travels with the event to the hooks where the system carries it, or is attached again when
  // our own windows feed the event back (FeedWindowKeyEvent). False when the event could not be
  // handed to the system (no display, no input extension, unknown key).
  virtual bool SendKey(uint32_t virtualKey, bool extended, bool release, uintptr_t extraInfo) = 0;
};

// The system's synthetic input, created on first use.
std::shared_ptr<KeyInjection> SystemKeyInjection();
// Replaces it (tests). Passing nullptr restores the system's.
void SetSystemKeyInjection(std::shared_ptr<KeyInjection> injection);

}  // namespace kestrava::platform
