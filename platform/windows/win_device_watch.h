// Arrival and removal of device interfaces on Windows: a message-only window on a thread of
// the watch's own, registered for device notifications, turns each WM_DEVICECHANGE into a call
// of the handler on that thread.
#pragma once

#include <windows.h>

#include <thread>

#include "platform/device_watch.h"

namespace kestrava::platform {

class WinDeviceWatch : public DeviceWatch {
 public:
  // The window class of the watch's window, to find it among the message-only windows.
  static constexpr const wchar_t* kWindowClass = L"KestravaDeviceWatch";

  explicit WinDeviceWatch(DeviceEventHandler handler);
  // Closes the window and waits for the thread, and so for a handler call in progress.
  ~WinDeviceWatch() override;
  WinDeviceWatch(const WinDeviceWatch&) = delete;
  WinDeviceWatch& operator=(const WinDeviceWatch&) = delete;

  // Whether the system accepted the registration; without it nothing is reported.
  bool watching() const { return notification_ != nullptr; }
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(HANDLE ready);

  DeviceEventHandler handler_;
  HWND window_ = nullptr;              // written by the thread before it signals ready
  HDEVNOTIFY notification_ = nullptr;  // likewise
  std::thread thread_;
};

}  // namespace kestrava::platform
