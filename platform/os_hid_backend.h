// What each operating-system backend provides to the process's HID transport and device watch
// (device/system_hid.cpp): its own HID interfaces, and whether an address can name the emulated
// keyboard's endpoint on this system.
#pragma once

#include <memory>
#include <string>

#include "platform/device_watch.h"
#include "platform/hid_transport.h"

namespace kestrava::platform {

std::shared_ptr<HidTransport> MakeOsHidTransport();
std::unique_ptr<DeviceWatch> WatchOsHidDevices(DeviceEventHandler handler);

// Whether address can name a kbsim daemon's endpoint on this system (a local socket's path on
// Linux, a local pipe's name on Windows). What is wrong with it is said once per process; a
// socket that is not there yet is usable, since kbsim may start later.
bool SimAddressUsable(const std::string& address);

}  // namespace kestrava::platform
