// Linux has no session-wide keyboard hook for ordinary programs: the hook sees the key events
// of our own windows, which the window layer feeds in. Recording happens in our modal editor,
// so that is where the keys are.
#include "platform/keyboard_hook_service.h"

#include <mutex>
#include <utility>

#include "platform/linux/evdev_key_codes.h"
#include "platform/linux/injected_key_log.h"
#include "platform/os_input_backend.h"

namespace kestrava::platform {

namespace {

class WindowFedHook final : public KeyboardHookService {
 public:
  bool Install(KeyHookProcedure procedure) override {
    if (!procedure) return false;
    std::lock_guard lock(mutex_);
    if (procedure_) return false;
    procedure_ = std::make_shared<const KeyHookProcedure>(std::move(procedure));
    return true;
  }

  bool Uninstall() override {
    std::lock_guard lock(mutex_);
    if (!procedure_) return false;
    procedure_.reset();
    return true;
  }

  bool IsInstalled() const override {
    std::lock_guard lock(mutex_);
    return procedure_ != nullptr;
  }

  bool Feed(const KeyEvent& event) {
    std::shared_ptr<const KeyHookProcedure> procedure;
    {
      std::lock_guard lock(mutex_);
      procedure = procedure_;
    }
    // Called without the lock, so that a procedure may remove the hook.
    return procedure && (*procedure)(event);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const KeyHookProcedure> procedure_;
};

WindowFedHook& WindowHook() {
  static WindowFedHook hook;
  return hook;
}

}  // namespace

KeyboardHookService& OsKeyboardHookService() { return WindowHook(); }

bool FeedWindowKeyEvent(KeyEvent event) {
  std::optional<uint32_t> evdevCode;
  if (event.scanCode >= evdev::kXKeycodeOffset) {
    evdevCode = event.scanCode - evdev::kXKeycodeOffset;
  } else {
    evdevCode = evdev::EvdevFromVirtualKey(event.virtualKey, event.extended);
  }
  if (evdevCode) {
    if (std::optional<uintptr_t> extraInfo =
            InjectedKeyLog::Instance().Take(*evdevCode, event.IsRelease())) {
      event.injected = true;
      event.extraInfo = *extraInfo;
    }
  }
  return WindowHook().Feed(event);
}

bool VirtualKeyFromNativeScanCode(uint32_t nativeScanCode, uint32_t& virtualKey, bool& extended) {
  if (nativeScanCode < evdev::kXKeycodeOffset) return false;
  std::optional<evdev::VirtualKey> key =
      evdev::VirtualKeyFromEvdev(nativeScanCode - evdev::kXKeycodeOffset);
  if (!key) return false;
  virtualKey = key->code;
  extended = key->extended;
  return true;
}

}  // namespace kestrava::platform
