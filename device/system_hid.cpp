// The process's HID transport and device watch: the operating system's, joined by the emulated
// keyboard when KESTRAVA_SIM names a running kbsim.
#include "device/system_hid.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/sim_transport.h"
#include "platform/composite_device_watch.h"
#include "platform/composite_hid_transport.h"
#include "platform/os_hid_backend.h"

namespace kestrava::device {

namespace {

using platform::DeviceEventHandler;
using platform::DeviceWatch;
using platform::HidTransport;

// Read when a transport or watch is made, so a process (or a test) may set it before. Empty when
// unset, or when it names nothing this system can reach a kbsim on (said once).
std::string SimSocket() {
  const char* socket = std::getenv("KESTRAVA_SIM");
  if (socket == nullptr || *socket == '\0') return "";
  return platform::SimAddressUsable(socket) ? socket : "";
}

std::mutex& TransportMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<HidTransport>& CurrentTransport() {
  static std::shared_ptr<HidTransport> transport;
  return transport;
}

std::shared_ptr<HidTransport> MakeDefaultTransport() {
  std::shared_ptr<HidTransport> system = platform::MakeOsHidTransport();
  const std::string socket = SimSocket();
  std::shared_ptr<HidTransport> sim =
      socket.empty() ? nullptr : emulator::ConnectSimTransport(socket);
  if (!sim) return system;
  return std::make_shared<platform::CompositeHidTransport>(
      std::vector<std::shared_ptr<HidTransport>>{system, sim});
}

}  // namespace

std::shared_ptr<HidTransport> SystemHidTransport() {
  std::lock_guard<std::mutex> lock(TransportMutex());
  auto& transport = CurrentTransport();
  if (!transport) transport = MakeDefaultTransport();
  return transport;
}

void SetSystemHidTransport(std::shared_ptr<HidTransport> transport) {
  std::lock_guard<std::mutex> lock(TransportMutex());
  CurrentTransport() = std::move(transport);
}

std::unique_ptr<DeviceWatch> WatchHidDevices(DeviceEventHandler handler) {
  const std::string socket = SimSocket();
  if (socket.empty()) return platform::WatchOsHidDevices(std::move(handler));
  return std::make_unique<platform::CompositeDeviceWatch>(
      std::move(handler), std::vector<platform::CompositeDeviceWatch::WatchFactory>{
                              [](DeviceEventHandler forward) {
                                return platform::WatchOsHidDevices(std::move(forward));
                              },
                              [socket](DeviceEventHandler forward) {
                                return emulator::WatchSim(socket, std::move(forward));
                              }});
}

}  // namespace kestrava::device
