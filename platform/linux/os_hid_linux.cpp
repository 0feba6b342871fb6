// The Linux backend of the process transport and watch: hidraw nodes, and the kbsim daemon
// over its local socket.
#include "emulator/sim_transport.h"
#include "platform/linux/hidraw_transport.h"
#include "platform/linux/hidraw_watch.h"
#include "platform/os_hid_backend.h"

namespace kestrava::platform {

std::shared_ptr<HidTransport> MakeOsHidTransport() { return std::make_shared<HidrawTransport>(); }

std::unique_ptr<DeviceWatch> WatchOsHidDevices(DeviceEventHandler handler) {
  return std::make_unique<HidrawWatch>(std::move(handler));
}

std::shared_ptr<HidTransport> ConnectSimSocket(const std::string& socketPath) {
  return emulator::ConnectSimTransport(socketPath);
}

std::unique_ptr<DeviceWatch> WatchSimSocket(const std::string& socketPath,
                                            DeviceEventHandler handler) {
  return emulator::WatchSim(socketPath, std::move(handler));
}

}  // namespace kestrava::platform
