// The Windows backend of the process transport and watch: SetupAPI and hid.dll, and device
// notifications; the kbsim daemon is reached over a named pipe (\\.\pipe\NAME).
#include <cstdio>
#include <mutex>

#include "core/diagnostics.h"
#include "platform/os_hid_backend.h"
#include "platform/windows/win_device_watch.h"
#include "platform/windows/win_hid_transport.h"

namespace kestrava::platform {

namespace {

// A local pipe, not a file or another machine's pipe.
bool IsPipeName(const std::string& name) {
  constexpr std::string_view kPrefix = "\\\\.\\pipe\\";
  return name.size() > kPrefix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0;
}

void ReportNotAPipe(const std::string& name) {
  static std::once_flag reported;
  std::call_once(reported, [&] {
    WarnPrint(
        "KESTRAVA_SIM=%s: on Windows the emulated keyboard is reached on a named pipe, "
        "\\\\.\\pipe\\NAME; only real devices are used\n",
        name.c_str());
  });
}

}  // namespace

std::shared_ptr<HidTransport> MakeOsHidTransport() { return std::make_shared<WinHidTransport>(); }

std::unique_ptr<DeviceWatch> WatchOsHidDevices(DeviceEventHandler handler) {
  return std::make_unique<WinDeviceWatch>(std::move(handler));
}

bool SimAddressUsable(const std::string& address) {
  if (IsPipeName(address)) return true;
  ReportNotAPipe(address);
  return false;
}

}  // namespace kestrava::platform
