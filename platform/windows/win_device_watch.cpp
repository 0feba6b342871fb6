#include "platform/windows/win_device_watch.h"

#include <cstdio>

#include "core/diagnostics.h"
#include "platform/windows/device_broadcast.h"
#include "platform/windows/unique_handle.h"

namespace kestrava::platform {

namespace {

// Our own request to end the thread: sent, not posted, so it cannot be lost.
constexpr UINT kQuitMessage = WM_APP + 1;

// The static runs the registration once per process, so later watches share the class and the
// first result. A class that already exists counts as success.
bool RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window, see Run
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = WinDeviceWatch::kWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

WinDeviceWatch::WinDeviceWatch(DeviceEventHandler handler) : handler_(std::move(handler)) {
  UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ready) {
    WarnPrint("device watch: no event (error %lu); arrivals go unnoticed\n", GetLastError());
    return;
  }
  thread_ = std::thread([this, event = ready.get()] { Run(event); });
  WaitForSingleObject(ready.get(), INFINITE);
}

WinDeviceWatch::~WinDeviceWatch() {
  // A null window_ means Run gave up before its loop, so joining is enough.
  if (window_ != nullptr) SendMessageW(window_, kQuitMessage, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void WinDeviceWatch::Run(HANDLE ready) {
  if (!RegisterWindowClass()) {
    WarnPrint("device watch: no window class (error %lu)\n", GetLastError());
    SetEvent(ready);
    return;
  }
  HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    WarnPrint("device watch: no window (error %lu)\n", GetLastError());
    SetEvent(ready);
    return;
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  DEV_BROADCAST_DEVICEINTERFACE_W filter = HidInterfaceFilter();
  notification_ = RegisterDeviceNotificationW(window, &filter, kDeviceNotifyFlags);
  if (notification_ == nullptr) {
    WarnPrint("device watch: notifications refused (error %lu); arrivals go unnoticed\n",
              GetLastError());
  }
  window_ = window;
  SetEvent(ready);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (notification_ != nullptr) UnregisterDeviceNotification(notification_);
}

LRESULT CALLBACK WinDeviceWatch::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  auto* self = reinterpret_cast<WinDeviceWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_DEVICECHANGE:
      if (self != nullptr) {
        if (std::optional<DeviceBroadcast> change = ParseDeviceChange(wParam, lParam)) {
          self->handler_(change->event, change->path);
        }
      }
      return TRUE;
    case kQuitMessage:
      // A window can be destroyed only by the thread that created it, hence the message.
      // WM_DESTROY arrives within this call and posts the quit that makes GetMessageW return 0.
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kestrava::platform
