// The emulated keyboard seen as a HID transport and a device watch: either over the socket of a
// running `kbsim serve`, or in process around a keyboard model (tests, benchmarks).
#pragma once

#include <memory>
#include <string>

#include "platform/device_watch.h"
#include "platform/hid_transport.h"

namespace kestrava::emulator {

class Keyboard;  // the firmware and loader model, emulator/keyboard.h

// Where `kbsim serve` listens when no socket is named: $XDG_RUNTIME_DIR/kbsim.sock when that is
// an absolute path to a folder of ours closed to others, else /tmp/kbsim-<uid>/kbsim.sock in a
// folder of that kind (sim_socket_trust.h).
std::string DefaultSimSocketPath();

// Talks to the kbsim daemon at socketPath. Enumerates nothing while the daemon is unreachable
// or the keyboard is unplugged.
std::shared_ptr<platform::HidTransport> ConnectSimTransport(const std::string& socketPath);
std::unique_ptr<platform::DeviceWatch> WatchSim(const std::string& socketPath,
                                                platform::DeviceEventHandler handler);

// The same, in process, around a model the caller keeps.
std::shared_ptr<platform::HidTransport> InProcessSimTransport(std::shared_ptr<Keyboard> keyboard);
std::unique_ptr<platform::DeviceWatch> WatchInProcess(std::shared_ptr<Keyboard> keyboard,
                                                      platform::DeviceEventHandler handler);

}  // namespace kestrava::emulator
