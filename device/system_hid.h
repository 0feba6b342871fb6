// The process's HID transport and device watch: the operating system's devices, joined by the
// emulated keyboard when KESTRAVA_SIM names a running kbsim. Put together here, above platform/,
// so that platform/ knows nothing of the emulator.
#pragma once

#include <memory>

#include "platform/device_watch.h"
#include "platform/hid_transport.h"

namespace kestrava::device {

// The transport of this process: the operating system's, joined by the emulated keyboard when
// the environment variable KESTRAVA_SIM names the emulator's socket. Created on first use.
std::shared_ptr<platform::HidTransport> SystemHidTransport();

// Replaces the process transport (tests, benchmarks). Passing nullptr restores the default.
void SetSystemHidTransport(std::shared_ptr<platform::HidTransport> transport);

// Watches the operating system's HID interfaces, and the emulated keyboard when KESTRAVA_SIM
// names its socket. A removal carries the same path as the arrival of that interface.
std::unique_ptr<platform::DeviceWatch> WatchHidDevices(platform::DeviceEventHandler handler);

}  // namespace kestrava::device
