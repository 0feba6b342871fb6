// The Linux backend of the process transport and watch: hidraw nodes; the kbsim daemon is reached
// over a local socket.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/diagnostics.h"
#include "platform/linux/hidraw_transport.h"
#include "platform/linux/hidraw_watch.h"
#include "platform/os_hid_backend.h"

namespace kestrava::platform {

namespace {

// Said once per process: a variable that names no socket would otherwise make the emulated
// keyboard silently absent. A socket nobody listens on yet is kbsim starting later, which the
// watch waits for.
void ReportWhenNoSocket(const std::string& socketPath) {
  static std::once_flag reported;
  std::call_once(reported, [&] {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(socketPath, error);
    std::string what;
    if (status.type() == std::filesystem::file_type::not_found) {
      what = "no such file";
    } else if (error) {
      what = error.message();
    } else if (std::filesystem::is_directory(status)) {
      what = "a folder, not the socket of a running kbsim";
    } else if (std::filesystem::is_regular_file(status)) {
      what = "a regular file, not the socket of a running kbsim";
    } else if (!std::filesystem::is_socket(status)) {
      what = "not a socket";
    }
    if (what.empty()) return;
    WarnPrint("KESTRAVA_SIM=%s: %s; the emulated keyboard is not there\n", socketPath.c_str(),
              what.c_str());
  });
}

}  // namespace

std::shared_ptr<HidTransport> MakeOsHidTransport() { return std::make_shared<HidrawTransport>(); }

std::unique_ptr<DeviceWatch> WatchOsHidDevices(DeviceEventHandler handler) {
  return std::make_unique<HidrawWatch>(std::move(handler));
}

bool SimAddressUsable(const std::string& address) {
  ReportWhenNoSocket(address);
  return true;
}

}  // namespace kestrava::platform
