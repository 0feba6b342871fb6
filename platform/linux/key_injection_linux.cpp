// Synthetic keys on Linux through the X test extension, which X servers and XWayland offer. The
// X libraries are loaded when the first key is sent, so the programs start without them.
#include "platform/key_injection.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/linux/evdev_key_codes.h"
#include "platform/linux/injected_key_log.h"
#include "platform/os_input_backend.h"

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
  // The connection is not closed: this runs at process exit, when the server may be gone
  // already and Xlib would end the process on the attempt; the system closes the socket.
  ~XTestInjection() override = default;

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
    if (broken_) {
      // The server went away. The dead connection is left as it is (closing it would only
      // fail again); the next key opens a new one.
      ours_.store(nullptr);
      display_ = nullptr;
      broken_ = false;
      return false;
    }
    return sent != 0;
  }

 private:
  // Xlib's handlers for a broken connection are process-wide and end the process. Ours lets
  // Xlib carry on for our own connection (the exit handler then marks it lost) and hands any
  // other connection to the handler that was there before.
  static int OnIOError(Display* display) {
    if (display == ours_.load()) return 0;
    XIOErrorHandler previous = previousIOError_.load();
    return previous ? previous(display) : 0;
  }
  static void OnConnectionLost(Display*, void* self) {
    static_cast<XTestInjection*>(self)->broken_ = true;
  }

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
    // Both or neither: libX11 before 1.7 ends the process whatever the handler does.
    if (!Symbol(x11, "XSetIOErrorExitHandler", setExitHandler_) ||
        !Symbol(x11, "XSetIOErrorHandler", setIOErrorHandler_)) {
      setExitHandler_ = nullptr;
      setIOErrorHandler_ = nullptr;
    }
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
    // A program that outlives the X server it played keys to (XWayland restarts on demand)
    // must not die of it.
    if (setExitHandler_) {
      if (!ioHandlerInstalled_) {
        previousIOError_.store(setIOErrorHandler_(&XTestInjection::OnIOError));
        ioHandlerInstalled_ = true;
      }
      setExitHandler_(display, &XTestInjection::OnConnectionLost, this);
    }
    ours_.store(display);
    display_ = display;
    return true;
  }

  std::mutex mutex_;
  bool loaded_ = false;
  bool loadFailed_ = false;
  Display* display_ = nullptr;
  bool broken_ = false;  // set by Xlib, under mutex_, during a call on display_
  decltype(&XOpenDisplay) openDisplay_ = nullptr;
  decltype(&XCloseDisplay) closeDisplay_ = nullptr;
  decltype(&XFlush) flush_ = nullptr;
  decltype(&XTestQueryExtension) queryExtension_ = nullptr;
  decltype(&XTestFakeKeyEvent) fakeKeyEvent_ = nullptr;
  decltype(&XSetIOErrorExitHandler) setExitHandler_ = nullptr;
  decltype(&XSetIOErrorHandler) setIOErrorHandler_ = nullptr;
  bool ioHandlerInstalled_ = false;
  static inline std::atomic<Display*> ours_{nullptr};
  static inline std::atomic<XIOErrorHandler> previousIOError_{nullptr};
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

}  // namespace

std::shared_ptr<KeyInjection> MakeOsKeyInjection() { return std::make_shared<SystemInjection>(); }

}  // namespace kestrava::platform
