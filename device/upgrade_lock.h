// The keyboard under a firmware upgrade. The updater holds this system-wide lock from the start
// of an upgrade to its end: the keyboard leaves, comes back as its loader and takes the image in
// thousands of reports, and a report from any other program of ours in between (a version
// request from a configuration program that just started, a second updater) costs the upgrade.
// Other programs stay off the keyboard while the lock is held, and look without waiting.
#pragma once

#include <string>

#include "platform/hid_transport.h"

namespace kestrava::device {

inline constexpr const char* kUpgradeLockName = "HidDevice::Upgrade";

// The lock's name for the keyboards a program reaches through `transport` (null: the process
// transport). Not per keyboard: a keyboard changes identity when it restarts into its loader.
// The emulated keyboard named by KESTRAVA_SIM has a name of its own, shared by every program
// that names the same socket; a transport a test or benchmark injected, one private to it.
std::string UpgradeLockName(const platform::HidTransport* transport);

// Whether another program (or another thread) of ours is upgrading a keyboard right now.
bool UpgradeRunsElsewhere(const std::string& lockName);

}  // namespace kestrava::device
