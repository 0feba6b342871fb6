// Builds the temporary sysfs tree; every file holds what the kernel would print there.
#include "tests/platform/fake_sysfs.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace kestrava::platform::testing {

namespace fs = std::filesystem;

namespace {

// Creates the file or replaces its contents. The check after the write covers a failed open too,
// as such a stream stays failed. Throwing stops a test from going on with an incomplete tree.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Pads with zeros to at least the given digits and never cuts: 0x1A2C gives "1a2c" with 4 digits
// and "00001A2C" with 8 in upper case. The USB attribute files use lower case, the HID ids upper.
std::string Hex(unsigned value, int digits, bool upper = false) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), upper ? "%0*X" : "%0*x", digits, value);
  return buffer;
}

}  // namespace

FakeSysfs::FakeSysfs() {
  // mkdtemp replaces the X's in place, so it needs a writable string. Each tree gets a folder of
  // its own, and tests running side by side don't meet.
  std::string pattern = (fs::temp_directory_path() / "kestrava-sysfs.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  // Made up front, so a search before any device is added finds an empty folder rather than a
  // missing one.
  fs::create_directories(root_ / "sys" / "class" / "hidraw");
  fs::create_directories(root_ / "dev");
}

// The error code keeps a failed removal from throwing out of the destructor.
FakeSysfs::~FakeSysfs() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path FakeSysfs::DevNode(unsigned hidrawNumber) const {
  return root_ / "dev" / ("hidraw" + std::to_string(hidrawNumber));
}

void FakeSysfs::AddUsb(unsigned hidrawNumber, const FakeUsbHid& device, Node node) {
  const fs::path usbDevice =
      root_ / "sys" / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / device.port;
  fs::create_directories(usbDevice);
  WriteFile(usbDevice / "idVendor", Hex(device.vendorId, 4) + "\n");
  WriteFile(usbDevice / "idProduct", Hex(device.productId, 4) + "\n");
  WriteFile(usbDevice / "bcdDevice", Hex(device.bcdDevice, 4) + "\n");
  if (!device.manufacturer.empty())
    WriteFile(usbDevice / "manufacturer", device.manufacturer + "\n");
  if (!device.product.empty()) WriteFile(usbDevice / "product", device.product + "\n");
  if (!device.serial.empty()) WriteFile(usbDevice / "serial", device.serial + "\n");

  const fs::path usbInterface =
      usbDevice / (device.port + ":1." + std::to_string(device.interfaceNumber));
  fs::create_directories(usbInterface);
  WriteFile(usbInterface / "bInterfaceNumber", Hex(device.interfaceNumber, 2) + "\n");

  const std::string uevent =
      "DRIVER=hid-generic\nHID_ID=0003:" + Hex(device.vendorId, 8, true) + ":" +
      Hex(device.productId, 8, true) + "\nHID_NAME=" + device.manufacturer + " " + device.product +
      "\nHID_PHYS=usb-0000:00:14.0-" + device.port.substr(2) + "/input" +
      std::to_string(device.interfaceNumber) + "\nHID_UNIQ=" + device.serial +
      "\nMODALIAS=hid:b0003g0001v00001A2Cp00008B03\n";
  AddHid(hidrawNumber, usbInterface, 0x0003, device.vendorId, device.productId, uevent,
         device.descriptor, node);
}

// There is no USB folder above this one, so name, phys and uniq can be found in the uevent text
// alone.
void FakeSysfs::AddOther(unsigned hidrawNumber, const FakeOtherHid& device, Node node) {
  const fs::path parent = root_ / "sys" / "devices" / "virtual" / "misc" / "uhid";
  fs::create_directories(parent);
  const std::string uevent = "HID_ID=" + Hex(device.busType, 4, true) + ":" +
                             Hex(device.vendorId, 8, true) + ":" + Hex(device.productId, 8, true) +
                             "\nHID_NAME=" + device.name + "\nHID_PHYS=" + device.phys +
                             "\nHID_UNIQ=" + device.uniq + "\n";
  AddHid(hidrawNumber, parent, device.busType, device.vendorId, device.productId, uevent,
         device.descriptor, node);
}

void FakeSysfs::AddHid(unsigned hidrawNumber, const fs::path& parent, uint16_t bus,
                       uint16_t vendorId, uint16_t productId, const std::string& uevent,
                       const std::vector<uint8_t>& descriptor, Node node) {
  const fs::path hid = parent / (Hex(bus, 4, true) + ":" + Hex(vendorId, 4, true) + ":" +
                                 Hex(productId, 4, true) + "." + Hex(hidSequence_++, 4, true));
  const std::string name = "hidraw" + std::to_string(hidrawNumber);
  const fs::path hidraw = hid / "hidraw" / name;
  fs::create_directories(hidraw);
  WriteFile(hid / "uevent", uevent);
  WriteFile(hid / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
  fs::create_directory_symlink("../..", hidraw / "device");
  WriteFile(hidraw / "uevent",
            "MAJOR=240\nMINOR=" + std::to_string(hidrawNumber) + "\nDEVNAME=" + name + "\n");
  fs::create_directory_symlink(hidraw, root_ / "sys" / "class" / "hidraw" / name);

  if (node == Node::kFile) {
    WriteFile(DevNode(hidrawNumber), "");
  } else if (node == Node::kFifo) {
    if (mkfifo(DevNode(hidrawNumber).c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  }
}

void FakeSysfs::Remove(unsigned hidrawNumber) {
  const std::string name = "hidraw" + std::to_string(hidrawNumber);
  const fs::path link = root_ / "sys" / "class" / "hidraw" / name;
  std::error_code ignored;
  // Resolved before the link goes, as it is the only way from the number to the HID folder.
  const fs::path hid = fs::canonical(link / "device", ignored);
  fs::remove(link, ignored);
  // The path is empty when the number was never added, and the call then changes nothing under
  // sys. The USB folders above stay, since other interfaces may use them.
  if (!hid.empty()) fs::remove_all(hid, ignored);
  fs::remove(DevNode(hidrawNumber), ignored);
}

}  // namespace kestrava::platform::testing
