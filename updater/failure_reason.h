// Why the keyboard did not take one of the upgrade's reports, in words for the window's detail
// line and for standard error. Every failure of the upgrade asks here and nowhere else.
#pragma once

#include <string>

#include "device/hid_device.h"

namespace kestrava::updater {

// removed: the keyboard's vendor interface left since the device was last opened; replugged: it
// left and came back during the upgrade more often than its restart into the loader explains.
std::wstring ReportFailureReason(const device::HidDevice& device, bool removed, bool replugged);

}  // namespace kestrava::updater
