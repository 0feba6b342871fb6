// One hidraw device node as sysfs describes it: HID identity, interface number, USB strings and
// the parsed report descriptor; and the Windows-form interface paths that name its collections.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/report_descriptor.h"

namespace kestrava::platform {

// Where sysfs and the device nodes are; tests point both into a temporary tree.
struct HidrawRoots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
};

struct HidrawNode {
  std::string name;  // "hidraw3"
  unsigned number = 0;
  uint16_t busType = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  int interfaceNumber = -1;                 // -1 when neither USB nor the physical path tells
  std::optional<uint16_t> version;          // the USB device's bcdDevice
  std::string hidName;                      // HID_NAME of the uevent
  std::string hidUniq;                      // HID_UNIQ, usually the serial number
  std::optional<std::string> manufacturer;  // the USB device's strings, when it has them
  std::optional<std::string> product;
  std::optional<std::string> serial;
  ReportDescriptor descriptor;

  // Reads the node called `name` (only "hidraw" followed by digits is accepted).
  static std::optional<HidrawNode> Read(const std::filesystem::path& sysRoot,
                                        std::string_view name);

  // Every readable hidraw node, by ascending number.
  static std::vector<HidrawNode> ListAll(const std::filesystem::path& sysRoot);

  // One path per top-level collection, in descriptor order (a single path when the descriptor
  // shows at most one): \\?\hid#vid_1a2c&pid_8b03&mi_01&col07#/dev/hidraw3
  std::vector<std::wstring> InterfacePaths(const std::filesystem::path& devRoot) const;
};

// The number N of "hidrawN", or nullopt for any other name.
std::optional<unsigned> HidrawNumber(std::string_view name);

}  // namespace kestrava::platform
