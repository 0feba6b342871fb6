// The operating system's HID interfaces on Windows: the present interfaces of the HID class
// listed by SetupAPI, opened with CreateFileW, talked to through hid.dll.
#pragma once

#include <string>

#include "platform/hid_transport.h"

namespace kestrava::platform {

class WinHidTransport : public HidTransport {
 public:
  std::vector<HidInterface> Enumerate() override;
  // Opens only paths that name a HID device interface (\\?\hid#...), never a file.
  std::unique_ptr<HidConnection> Open(const std::wstring& path, uint32_t accessMode) override;

  // Whether `path` has the form of a HID device-interface path: \\?\hid# (any letter case),
  // then no further separators that could lead elsewhere.
  static bool IsHidInterfacePath(const std::wstring& path);
};

}  // namespace kestrava::platform
