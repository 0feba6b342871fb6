// Synthetic keys on Windows: keybd_event with the key's scan code, so that programs reading
// either code see the same key, and our extra information for our own hook to recognise.
#include "platform/key_injection.h"

#include <windows.h>

#include <mutex>
#include <utility>

#include "platform/os_input_backend.h"

namespace kestrava::platform {

namespace {

// The highest virtual-key code; keybd_event takes one byte.
constexpr uint32_t kMaxVirtualKey = 0xFE;

class KeybdEventInjection final : public KeyInjection {
 public:
  bool SendKey(uint32_t virtualKey, bool extended, bool release, uintptr_t extraInfo) override {
    if (virtualKey == 0 || virtualKey > kMaxVirtualKey) return false;
    const auto scan = static_cast<BYTE>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    DWORD flags = release ? KEYEVENTF_KEYUP : 0;
    if (extended) flags |= KEYEVENTF_EXTENDEDKEY;
    // keybd_event reports nothing back; handing the event over is all that can be done.
    keybd_event(static_cast<BYTE>(virtualKey), scan, flags, extraInfo);
    return true;
  }
};

}  // namespace

std::shared_ptr<KeyInjection> MakeOsKeyInjection() {
  return std::make_shared<KeybdEventInjection>();
}

}  // namespace kestrava::platform
