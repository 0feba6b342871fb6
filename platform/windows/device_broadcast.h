// The device notifications Windows sends a window: the filter that asks for them and the
// reading of a WM_DEVICECHANGE message into an arrival or removal with its interface path.
#pragma once

#include <windows.h>
#include <dbt.h>

#include <optional>
#include <string>

#include "platform/device_watch.h"

namespace kestrava::platform {

struct DeviceBroadcast {
  DeviceEvent event = DeviceEvent::kArrival;
  std::wstring path;
};

// Device-interface notifications: class HID, asked together with
// DEVICE_NOTIFY_ALL_INTERFACE_CLASSES, so that the arrival and removal of every interface
// come.
DEV_BROADCAST_DEVICEINTERFACE_W HidInterfaceFilter();
inline constexpr DWORD kDeviceNotifyFlags =
    DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES;

// The arrival (DBT_DEVICEARRIVAL) or removal (DBT_DEVICEREMOVECOMPLETE) of a device interface,
// from the wParam and lParam of WM_DEVICECHANGE; nullopt for every other event and for a
// broadcast that is not about a device interface or too short to hold its header. The path is
// read no further than the size the broadcast gives for itself.
std::optional<DeviceBroadcast> ParseDeviceChange(WPARAM wParam, LPARAM lParam);

}  // namespace kestrava::platform
