// The process-wide low-level keyboard hook: key events reach one procedure, which may swallow
// them. Where the system offers no such hook (Linux), the events of our own windows feed it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrava::platform {

// Key messages as the hook reports them.
inline constexpr uint32_t kKeyDown = 0x100;
inline constexpr uint32_t kKeyUp = 0x101;
inline constexpr uint32_t kSysKeyDown = 0x104;
inline constexpr uint32_t kSysKeyUp = 0x105;

// Extra information carried by the key events that this program synthesises, so that its own
// hook lets them pass.
inline constexpr uintptr_t kInjectedMarker = ~uintptr_t{0};

struct KeyEvent {
  uint32_t message = kKeyDown;
  uint32_t virtualKey = 0;  // the system's virtual-key code
  uint32_t scanCode = 0;
  bool extended = false;    // the key is one of the extended keys (right Ctrl, arrows, ...)
  bool injected = false;    // synthesised by some program rather than typed
  uintptr_t extraInfo = 0;  // kInjectedMarker on our own synthetic events

  bool IsPress() const { return message == kKeyDown || message == kSysKeyDown; }
  bool IsRelease() const { return message == kKeyUp || message == kSysKeyUp; }
};

// Returns true to swallow the event: neither the later hooks nor the focused window see it.
using KeyHookProcedure = std::function<bool(const KeyEvent& event)>;

class KeyboardHookService {
 public:
  virtual ~KeyboardHookService() = default;

  // Installs the hook; the procedure is called on the thread that installed it (on Windows
  // inside its message loop; on Linux on the thread that feeds window events). False when a
  // hook is installed already or the system refused.
  virtual bool Install(KeyHookProcedure procedure) = 0;
  // Removes the hook. False when none was installed or the system refused.
  virtual bool Uninstall() = 0;
  virtual bool IsInstalled() const = 0;
};

// The hook of this process, created on first use.
std::shared_ptr<KeyboardHookService> SystemKeyboardHookService();
// Replaces it (tests). Passing nullptr restores the system's.
void SetSystemKeyboardHookService(std::shared_ptr<KeyboardHookService> service);

// Hands a key event that one of our own windows received to the system hook. Returns true when
// the hook swallowed it: the window then drops the event. Events we synthesised ourselves are
// recognised here and marked with kInjectedMarker. Where the system hook sees every event of
// the session itself, this does nothing and returns false.
bool FeedWindowKeyEvent(KeyEvent event);

// The virtual-key code and extended flag of a window key event from its native scan code (the
// X keycode on Linux). False for keys the program does not know.
bool VirtualKeyFromNativeScanCode(uint32_t nativeScanCode, uint32_t& virtualKey, bool& extended);

}  // namespace kestrava::platform
