// Synthetic keys on Linux through the X test extension, which X servers and XWayland offer. The
// X libraries are loaded when the first key is sent, so the programs start without them.
#include "platform/key_injection.h"

#include <mutex>
#include <optional>
#include <utility>

#include "platform/linux/evdev_key_codes.h"
#include "platform/linux/injected_key_log.h"

#ifdef KESTRAVA_HAVE_XTEST
#include <dlfcn.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

namespace kestrava::platform {

namespace {

#ifdef KESTRAVA_HAVE_XTEST

class XTestInjection final : public KeyInjection {
 public:
  ~XTestInjection() override {
    std::lock_guard lock(mutex_);
    if (display_) closeDisplay_(display_);
  }

  bool SendKey(uint32_t virtualKey, bool extended, bool release, uintptr_t extraInfo) override {
    std::optional<uint32_t> evdevCode = evdev::EvdevFromVirtualKey(virtualKey, extended);
    if (!evdevCode) return false;
    std::lock_guard lock(mutex_);
    if (!ConnectLocked()) return false;
    // Recorded first: our own window may see the event before this call returns.
    InjectedKeyLog::Instance().Record(*evdevCode, release, extraInfo);
    const auto keycode = static_cast<unsigned>(*evdevCode + evdev::kXKeycodeOffset);
    const int sent = fakeKeyEvent_(display_, keycode, release ? False : True, CurrentTime);
    flush_(display_);
    return sent != 0;
  }

 private:
  template <class F>
  static bool Symbol(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
  }

  bool LoadLocked() {
    if (loaded_) return true;
    if (loadFailed_) return false;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xtst = x11 ? dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    loaded_ = xtst && Symbol(x11, "XOpenDisplay", openDisplay_) &&
              Symbol(x11, "XCloseDisplay", closeDisplay_) && Symbol(x11, "XFlush", flush_) &&
              Symbol(xtst, "XTestQueryExtension", queryExtension_) &&
              Symbol(xtst, "XTestFakeKeyEvent", fakeKeyEvent_);
    loadFailed_ = !loaded_;  // the libraries do not appear while we run
    return loaded_;
  }

  bool ConnectLocked() {
    if (display_) return true;
    if (!LoadLocked()) return false;
    // Tried again on every key while there is no display: one may come up later.
    Display* display = openDisplay_(nullptr);
    if (!display) return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!queryExtension_(display, &eventBase, &errorBase, &major, &minor)) {
      closeDisplay_(display);
      return false;
    }
    display_ = display;
    return true;
  }

  std::mutex mutex_;
  bool loaded_ = false;
  bool loadFailed_ = false;
  Display* display_ = nullptr;
  decltype(&XOpenDisplay) openDisplay_ = nullptr;
  decltype(&XCloseDisplay) closeDisplay_ = nullptr;
  decltype(&XFlush) flush_ = nullptr;
  decltype(&XTestQueryExtension) queryExtension_ = nullptr;
  decltype(&XTestFakeKeyEvent) fakeKeyEvent_ = nullptr;
};

using SystemInjection = XTestInjection;

#else

// Built without the X test extension's headers: there is no way to synthesise keys.
class NoInjection final : public KeyInjection {
 public:
  bool SendKey(uint32_t, bool, bool, uintptr_t) override { return false; }
};

using SystemInjection = NoInjection;

#endif

std::mutex g_lock;
std::shared_ptr<KeyInjection> g_override;

}  // namespace

std::shared_ptr<KeyInjection> SystemKeyInjection() {
  static const std::shared_ptr<KeyInjection> system = std::make_shared<SystemInjection>();
  std::lock_guard lock(g_lock);
  return g_override ? g_override : system;
}

void SetSystemKeyInjection(std::shared_ptr<KeyInjection> injection) {
  std::lock_guard lock(g_lock);
  g_override = std::move(injection);
}

}  // namespace kestrava::platform
