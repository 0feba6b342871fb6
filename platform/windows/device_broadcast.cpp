/*
 * Builds the registration filter for HID interface notifications and turns a device-change message
 * into an event plus a path. The parser settles the event from wParam before it touches lParam,
 * because other events need not carry a broadcast there. It then checks type and size before the
 * cast to the larger structure.
 */
#include "platform/windows/device_broadcast.h"

#include <cstddef>
#include <cwchar>

namespace kestrava::platform {

namespace {

constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

}  // namespace

DEV_BROADCAST_DEVICEINTERFACE_W HidInterfaceFilter() {
  DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_reserved = 0;
  filter.dbcc_classguid = kHidInterfaceClass;
  return filter;
}

std::optional<DeviceBroadcast> ParseDeviceChange(WPARAM wParam, LPARAM lParam) {
  DeviceBroadcast result;
  if (wParam == DBT_DEVICEARRIVAL) {
    result.event = DeviceEvent::kArrival;
  } else if (wParam == DBT_DEVICEREMOVECOMPLETE) {
    result.event = DeviceEvent::kRemoval;
  } else {
    return std::nullopt;
  }
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if (header == nullptr || header->dbch_size < sizeof(DEV_BROADCAST_HDR) ||
      header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    return std::nullopt;
  }
  constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  if (header->dbch_size < kNameOffset) return std::nullopt;
  const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
  // The name starts at byte 28, so a broadcast of 48 bytes has room for 10 characters; wcsnlen
  // stops there if no terminator comes first.
  const size_t capacity = (header->dbch_size - kNameOffset) / sizeof(wchar_t);
  result.path.assign(broadcast->dbcc_name, wcsnlen(broadcast->dbcc_name, capacity));
  return result;
}

}  // namespace kestrava::platform
