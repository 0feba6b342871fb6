// A temporary sysfs and /dev with hidraw nodes laid out as the kernel lays them out: USB device,
// USB interface, HID device, hidraw child, and the class/hidraw links that lead to them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/hidraw_node.h"

namespace kestrava::platform::testing {

struct FakeUsbHid {
  std::string port = "1-2";  // USB port: interfaces of one device share it
  uint16_t vendorId = 0x1a2c;
  uint16_t productId = 0x8b03;
  int interfaceNumber = 0;
  uint16_t bcdDevice = 0x0105;
  std::string manufacturer = "Maker";
  std::string product = "Gaming Keyboard";
  std::string serial = "SN0001";
  std::vector<uint8_t> descriptor;
};

// A HID device with no USB parent (Bluetooth, I2C, uhid): only the uevent tells where it is.
struct FakeOtherHid {
  uint16_t busType = 0x0005;
  uint16_t vendorId = 0x1a2c;
  uint16_t productId = 0x8b03;
  std::string name = "Other Keyboard";
  std::string phys;
  std::string uniq;
  std::vector<uint8_t> descriptor;
};

class FakeSysfs {
 public:
  FakeSysfs();
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  HidrawRoots roots() const { return {root_ / "sys", root_ / "dev"}; }
  std::filesystem::path root() const { return root_; }

  enum class Node { kFile, kFifo, kNone };

  void AddUsb(unsigned hidrawNumber, const FakeUsbHid& device, Node node = Node::kFile);
  void AddOther(unsigned hidrawNumber, const FakeOtherHid& device, Node node = Node::kFile);
  // Removes the class link and the device node, as an unplug does.
  void Remove(unsigned hidrawNumber);

  std::filesystem::path DevNode(unsigned hidrawNumber) const;

 private:
  void AddHid(unsigned hidrawNumber, const std::filesystem::path& parent, uint16_t bus,
              uint16_t vendorId, uint16_t productId, const std::string& uevent,
              const std::vector<uint8_t>& descriptor, Node node);

  std::filesystem::path root_;
  unsigned hidSequence_ = 1;
};

}  // namespace kestrava::platform::testing
