// The process's HID transport and device watch: the operating system's, joined by the emulated
// keyboard when KESTRAVA_SIM names the socket of a running kbsim.
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/composite_device_watch.h"
#include "platform/composite_hid_transport.h"
#include "platform/device_watch.h"
#include "platform/hid_transport.h"
#include "platform/os_hid_backend.h"

namespace kestrava::platform {

namespace {

// Read when a transport or watch is made, so a process (or a test) may set it before.
std::string SimSocket() {
  const char* socket = std::getenv("KESTRAVA_SIM");
  return socket != nullptr ? socket : "";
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
  std::shared_ptr<HidTransport> system = MakeOsHidTransport();
  const std::string socket = SimSocket();
  std::shared_ptr<HidTransport> sim = socket.empty() ? nullptr : ConnectSimSocket(socket);
  if (!sim) return system;
  return std::make_shared<CompositeHidTransport>(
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
  if (socket.empty()) return WatchOsHidDevices(std::move(handler));
  return std::make_unique<CompositeDeviceWatch>(
      std::move(handler),
      std::vector<CompositeDeviceWatch::WatchFactory>{
          [](DeviceEventHandler forward) { return WatchOsHidDevices(std::move(forward)); },
          [socket](DeviceEventHandler forward) {
            return WatchSimSocket(socket, std::move(forward));
          }});
}

}  // namespace kestrava::platform
