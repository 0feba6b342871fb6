// The session-wide low-level keyboard hook (WH_KEYBOARD_LL). The system calls it on the thread
// that installed it, from that thread's message loop, and silently removes a hook whose
// procedure overruns its time-out: the procedure only copies the event and asks ours.
#include "platform/keyboard_hook_service.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <utility>

#include "platform/os_input_backend.h"

namespace kestrava::platform {

namespace {

class LowLevelHook final : public KeyboardHookService {
 public:
  bool Install(KeyHookProcedure procedure) override {
    if (!procedure) return false;
    std::lock_guard lock(mutex_);
    if (hook_ != nullptr) return false;
    procedure_ = std::make_shared<const KeyHookProcedure>(std::move(procedure));
    hook_ =
        SetWindowsHookExW(WH_KEYBOARD_LL, &LowLevelHook::HookProc, GetModuleHandleW(nullptr), 0);
    if (hook_ == nullptr) procedure_.reset();
    return hook_ != nullptr;
  }

  bool Uninstall() override {
    std::lock_guard lock(mutex_);
    if (hook_ == nullptr || !UnhookWindowsHookEx(hook_)) return false;
    hook_ = nullptr;
    procedure_.reset();
    return true;
  }

  bool IsInstalled() const override {
    std::lock_guard lock(mutex_);
    return hook_ != nullptr;
  }

  static LowLevelHook& Instance() {
    static LowLevelHook hook;
    return hook;
  }

 private:
  static LRESULT CALLBACK HookProc(int code, WPARAM message, LPARAM lParam) {
    LowLevelHook& self = Instance();
    if (code == HC_ACTION) {
      std::shared_ptr<const KeyHookProcedure> procedure;
      {
        std::lock_guard lock(self.mutex_);
        procedure = self.procedure_;
      }
      const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
      // Called without the lock, so that a procedure may remove the hook.
      if (procedure && record != nullptr) {
        KeyEvent event;
        event.message = static_cast<uint32_t>(message);
        event.virtualKey = record->vkCode;
        event.scanCode = record->scanCode;
        event.extended = (record->flags & LLKHF_EXTENDED) != 0;
        event.injected = (record->flags & LLKHF_INJECTED) != 0;
        event.extraInfo = record->dwExtraInfo;
        if ((*procedure)(event)) return 1;
      }
    }
    return CallNextHookEx(nullptr, code, message, lParam);
  }

  mutable std::mutex mutex_;
  HHOOK hook_ = nullptr;
  std::shared_ptr<const KeyHookProcedure> procedure_;
};

}  // namespace

KeyboardHookService& OsKeyboardHookService() { return LowLevelHook::Instance(); }

// The system hook sees every key event of the session, our windows' among them.
bool FeedWindowKeyEvent(KeyEvent /*event*/) { return false; }

bool VirtualKeyFromNativeScanCode(uint32_t nativeScanCode, uint32_t& virtualKey, bool& extended) {
  // Window key events carry the scan code with the extended-key prefix as bit 8 (0x100) or
  // as the 0xE0 byte of the two-byte form.
  constexpr uint32_t kExtendedBit = 0x100;
  constexpr uint32_t kExtendedPrefix = 0xE000;
  const bool isExtended =
      (nativeScanCode & kExtendedBit) != 0 || (nativeScanCode & 0xFF00) == kExtendedPrefix;
  const uint32_t scan = nativeScanCode & 0xFF;
  if (scan == 0) return false;
  const UINT key = MapVirtualKeyW(isExtended ? (kExtendedPrefix | scan) : scan, MAPVK_VSC_TO_VK_EX);
  if (key == 0) return false;
  virtualKey = key;
  extended = isExtended;
  return true;
}

}  // namespace kestrava::platform
