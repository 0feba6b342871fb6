// The Windows backend of the process transport and watch: SetupAPI and hid.dll, and device
// notifications. The kbsim daemon's local socket is not reachable from Windows builds.
#include <cstdio>
#include <mutex>

#include "core/diagnostics.h"
#include "platform/os_hid_backend.h"
#include "platform/windows/win_device_watch.h"
#include "platform/windows/win_hid_transport.h"

namespace kestrava::platform {

namespace {

void ReportNoSimSocket(const std::string& socketPath) {
  static std::once_flag reported;
  std::call_once(reported, [&] {
    std::fprintf(stderr,
                 "KESTRAVA_SIM=%s: the emulated keyboard's socket is not supported on Windows; "
                 "only real devices are used\n",
                 socketPath.c_str());
  });
}

}  // namespace

std::shared_ptr<HidTransport> MakeOsHidTransport() { return std::make_shared<WinHidTransport>(); }

std::unique_ptr<DeviceWatch> WatchOsHidDevices(DeviceEventHandler handler) {
  return std::make_unique<WinDeviceWatch>(std::move(handler));
}

std::shared_ptr<HidTransport> ConnectSimSocket(const std::string& socketPath) {
  ReportNoSimSocket(socketPath);
  return nullptr;
}

std::unique_ptr<DeviceWatch> WatchSimSocket(const std::string& socketPath, DeviceEventHandler) {
  ReportNoSimSocket(socketPath);
  return nullptr;
}

}  // namespace kestrava::platform
