// Finding the keyboard among the present HID interfaces: the identity carried in an interface
// path, and the filtered enumeration that HidDevice's open-by-match builds on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid_transport.h"

namespace kestrava::device {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const Guid&) const = default;
};

// The HID device-interface class.
inline constexpr Guid kHidInterfaceClassGuid = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// "4D1E55B2-F16F-11CF-88CB-001111000030"
std::wstring FormatGuid(const Guid& guid);

// The numbers of an interface path; a part the path lacks is -1.
struct HidPathIds {
  int vid = -1;
  int pid = -1;
  int interfaceNumber = -1;  // "&mi_"
  int subdevice = -1;        // "&col"
  bool operator==(const HidPathIds&) const = default;
};

// Finds hid#vid_XXXX&pid_XXXX[&rev_XXXX][&mi_XX][&colXX] anywhere in `path`, ignoring case.
// Each X is an ASCII letter or digit; its value is read as hexadecimal up to the first
// character that is not a hexadecimal digit. Empty when the path holds no such identity.
std::optional<HidPathIds> ParseHidPath(std::wstring_view path);

// One present interface as the enumeration found it. Fields that could not be read stay 0 or
// empty.
struct HidDeviceInfo {
  std::wstring path;
  Guid interfaceGuid;
  uint32_t reserved = 0;
  uint32_t flags = 0;
  uint32_t vendorId = 0;   // parsed from the path
  uint32_t productId = 0;  // parsed from the path
  uint32_t version = 0;
  std::optional<std::wstring> serialNumber;
  uint16_t versionNumber = 0;
  std::optional<std::wstring> manufacturer;
  std::optional<std::wstring> product;
  uint16_t usagePage = 0;
  uint16_t usage = 0;
};

// True when the identity in a path passes the enumeration filters: vid when above 0, pid when
// the list is not empty, interface and subdevice when 0 or above; -1 accepts any value and
// any other negative value accepts none.
bool MatchesHidFilter(const HidPathIds& ids, int vid, const std::vector<int>& pids,
                      int interfaceNumber, int subdevice);

// The present interfaces that pass the filters, in enumeration order. With vid 0 or below and
// an empty pid list the answer is empty and the transport is not asked at all. Each entry is
// opened briefly to read its attributes, capabilities and, with `readStrings`, its strings.
// `transport` null means the process transport.
std::vector<HidDeviceInfo> EnumerateHidDevices(int vid, const std::vector<int>& pids,
                                               int interfaceNumber, int subdevice,
                                               platform::HidTransport* transport = nullptr,
                                               bool readStrings = true);

}  // namespace kestrava::device
