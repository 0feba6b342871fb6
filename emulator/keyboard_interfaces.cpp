#include "emulator/keyboard_interfaces.h"

#include <cstdio>

namespace kestrava::emulator {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

KeyboardInterface Make(int iface, int col, uint16_t page, uint16_t usage, uint16_t in, uint16_t out,
                       uint16_t feature) {
  KeyboardInterface k;
  k.interfaceNumber = iface;
  k.collection = col;
  k.path = KeyboardInterfacePath(iface, col);
  k.usagePage = page;
  k.usage = usage;
  k.inputReportByteLength = in;
  k.outputReportByteLength = out;
  k.featureReportByteLength = feature;
  return k;
}

std::vector<KeyboardInterface> BuildTable() {
  // Report lengths count the report id byte, as the HID parser reports them. Only the vendor
  // collection has a feature report; the others are the usual boot keyboard, keyboard with all
  // keys, media keys, system control, mouse and a vendor input channel.
  return {
      Make(0, 0, 0x0001, 0x0006, 9, 2, 0),   Make(1, 1, 0x0001, 0x0006, 17, 2, 0),
      Make(1, 2, 0x000c, 0x0001, 3, 0, 0),   Make(1, 3, 0x0001, 0x0080, 2, 0, 0),
      Make(1, 4, 0x0001, 0x0002, 8, 0, 0),   Make(1, 5, 0xff00, 0x0001, 9, 0, 0),
      Make(1, 6, 0xff01, 0x0001, 33, 33, 0), Make(1, 7, 0xff02, 0x0001, 0, 0, 8),
  };
}

}  // namespace

std::string KeyboardInterfacePath(int interfaceNumber, int collection) {
  char hw[64];
  if (collection > 0) {
    std::snprintf(hw, sizeof hw, "hid#vid_%04x&pid_%04x&mi_%02x&col%02x", kSimVendorId,
                  kSimProductId, interfaceNumber, collection);
  } else {
    std::snprintf(hw, sizeof hw, "hid#vid_%04x&pid_%04x&mi_%02x", kSimVendorId, kSimProductId,
                  interfaceNumber);
  }
  std::string path = "\\\\?\\";
  path += hw;
  path += '#';
  path += kSimInstance;
  path += '#';
  path += kHidClassGuid;
  return path;
}

const std::vector<KeyboardInterface>& KeyboardInterfaces() {
  static const std::vector<KeyboardInterface> table = BuildTable();
  return table;
}

std::optional<KeyboardInterface> FindKeyboardInterface(std::string_view path) {
  for (const KeyboardInterface& k : KeyboardInterfaces()) {
    if (k.path.size() != path.size()) continue;
    bool same = true;
    for (size_t i = 0; i < path.size() && same; ++i) {
      same = LowerAscii(k.path[i]) == LowerAscii(path[i]);
    }
    if (same) return k;
  }
  return std::nullopt;
}

}  // namespace kestrava::emulator
