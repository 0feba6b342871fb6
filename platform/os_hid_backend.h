// What each operating-system backend provides to the process's HID transport and device watch
// (system_hid.cpp): its own HID interfaces, and the emulated keyboard's socket where the
// backend can reach one.
#pragma once

#include <memory>
#include <string>

#include "platform/device_watch.h"
#include "platform/hid_transport.h"

namespace kestrava::platform {

std::shared_ptr<HidTransport> MakeOsHidTransport();
std::unique_ptr<DeviceWatch> WatchOsHidDevices(DeviceEventHandler handler);

// The kbsim daemon listening at socketPath; nullptr where this system has no way to reach it
// (the caller then goes on with the system's devices alone).
std::shared_ptr<HidTransport> ConnectSimSocket(const std::string& socketPath);
std::unique_ptr<DeviceWatch> WatchSimSocket(const std::string& socketPath,
                                            DeviceEventHandler handler);

}  // namespace kestrava::platform
