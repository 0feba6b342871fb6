// The state texts the upgrade raises and the texts of its warning boxes, in English; the window
// shows them through its translator. Each has static storage, so an event may carry the pointer.
#pragma once

namespace kestrava::updater::text {

inline constexpr const wchar_t* kLoadingFirmware = L"Loading firmware";
inline constexpr const wchar_t* kFailedToLoadFirmware = L"Failed to load firmware";
inline constexpr const wchar_t* kRestartingChip =
    L"Restart the chip, please don't power off and unplug usb";
inline constexpr const wchar_t* kRestartChipFailed = L"Restart chip failed";
inline constexpr const wchar_t* kErasingFirmware =
    L"Erasing firmware, please don't power off and unplug usb";
inline constexpr const wchar_t* kStartUpgrading = L"Start upgrading firmware";
inline constexpr const wchar_t* kUpgradingFirmware =
    L"Upgrading firmware, please don't power off and unplug usb.";
inline constexpr const wchar_t* kUpgradeFailed =
    L"The upgrade failed. Please re-plug the usb device to try again.";
inline constexpr const wchar_t* kAnotherUpgradeRunning =
    L"Another upgrade is running. Please wait until it has finished.";

// Reasons a report did not reach the keyboard, as the updater sees them.
inline constexpr const wchar_t* kReasonRemoved = L"the keyboard was removed";
inline constexpr const wchar_t* kReasonReplugged =
    L"the keyboard was unplugged during the upgrade; its loader waits for a new one";
inline constexpr const wchar_t* kReasonNotOpen = L"the keyboard is not open";
inline constexpr const wchar_t* kReasonRefused = L"the keyboard did not accept the report";

// Warning boxes when the image the updater carries cannot be had.
inline constexpr const wchar_t* kImageNotFound =
    L"The firmware image was not found in the updater. Please reinstall the updater.";
inline constexpr const wchar_t* kImageNotLoadable =
    L"The firmware image in the updater could not be loaded. Please reinstall the updater.";
inline constexpr const wchar_t* kImageSizeUnknown =
    L"The size of the firmware image in the updater could not be read. Please reinstall the "
    L"updater.";

}  // namespace kestrava::updater::text
