// libFuzzer target for reading a hidraw node from sysfs: the HID device's uevent and report
// descriptor and the USB attributes above it, laid out as the kernel lays them out. Any content
// gives a node or none, and one interface path per top-level collection.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_temp_file.h"
#include "platform/linux/hidraw_node.h"

namespace {

namespace fs = std::filesystem;

struct Tree {
  fs::path sys, dev, usbDevice, usbInterface, hid;
};

// sys/class/hidraw/hidraw0 -> the hidraw child of a HID device below a USB interface.
const Tree& SysfsTree() {
  static const Tree tree = [] {
    Tree t;
    const fs::path root = kestrava::fuzz::ScratchFolder();
    t.sys = root / "sys";
    t.dev = root / "dev";
    t.usbDevice = t.sys / "devices" / "usb1" / "1-2";
    t.usbInterface = t.usbDevice / "1-2:1.1";
    t.hid = t.usbInterface / "0003:1A2C:8B03.0001";
    fs::create_directories(t.hid / "hidraw" / "hidraw0");
    fs::create_directory_symlink("../..", t.hid / "hidraw" / "hidraw0" / "device");
    fs::create_directories(t.sys / "class" / "hidraw");
    fs::create_directory_symlink(t.hid / "hidraw" / "hidraw0",
                                 t.sys / "class" / "hidraw" / "hidraw0");
    fs::create_directories(t.dev);
    return t;
  }();
  return tree;
}

void Put(const fs::path& file, const std::string& text) {
  kestrava::fuzz::WriteBytes(file, text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrava::platform::HidrawNode;
  const Tree& tree = SysfsTree();
  FuzzedDataProvider input(data, size);
  // Without bInterfaceNumber the device counts as not on USB and the physical path is read.
  const bool usb = input.ConsumeBool();
  Put(tree.hid / "uevent", input.ConsumeRandomLengthString(4096));
  const std::string interfaceNumber = input.ConsumeRandomLengthString(64);
  if (usb) {
    Put(tree.usbInterface / "bInterfaceNumber", interfaceNumber);
  } else {
    fs::remove(tree.usbInterface / "bInterfaceNumber");
  }
  Put(tree.usbDevice / "bcdDevice", input.ConsumeRandomLengthString(64));
  Put(tree.usbDevice / "manufacturer", input.ConsumeRandomLengthString(256));
  Put(tree.usbDevice / "product", input.ConsumeRandomLengthString(256));
  Put(tree.usbDevice / "serial", input.ConsumeRandomLengthString(256));
  const std::vector<uint8_t> descriptor = input.ConsumeRemainingBytes<uint8_t>();
  kestrava::fuzz::WriteBytes(tree.hid / "report_descriptor", descriptor.data(), descriptor.size());

  std::optional<HidrawNode> node = HidrawNode::Read(tree.sys, "hidraw0");
  if (!node) return 0;
  if (node->interfaceNumber < -1 || node->interfaceNumber > 0xFF) std::abort();
  const std::vector<std::wstring> paths = node->InterfacePaths(tree.dev);
  const size_t collections = node->descriptor.collections.size();
  if (paths.size() != (collections > 1 ? collections : 1)) std::abort();
  for (const std::wstring& path : paths) {
    if (path.rfind(L"\\\\?\\hid#vid_", 0) != 0) std::abort();
  }
  return 0;
}
