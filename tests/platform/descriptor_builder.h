// Builds HID report descriptors item by item, so tests read like the descriptors they describe.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrava::platform::testing {

class DescriptorBuilder {
 public:
  DescriptorBuilder& UsagePage(uint32_t page) { return Item(0x04, page); }
  DescriptorBuilder& Usage(uint32_t usage) { return Item(0x08, usage); }
  // A usage that carries its page in the high 16 bits (always 4 data bytes).
  DescriptorBuilder& ExtendedUsage(uint16_t page, uint16_t usage) {
    return Item(0x08, (uint32_t{page} << 16) | usage, 4);
  }
  DescriptorBuilder& UsageMinimum(uint32_t usage) { return Item(0x18, usage); }
  DescriptorBuilder& UsageMaximum(uint32_t usage) { return Item(0x28, usage); }
  DescriptorBuilder& LogicalMaximum(uint32_t value) { return Item(0x24, value); }
  DescriptorBuilder& Application() { return Item(0xA0, 0x01); }
  DescriptorBuilder& Physical() { return Item(0xA0, 0x00); }
  DescriptorBuilder& Logical() { return Item(0xA0, 0x02); }
  DescriptorBuilder& EndCollection() { return Item(0xC0, 0, 0); }
  DescriptorBuilder& ReportId(uint32_t id) { return Item(0x84, id); }
  DescriptorBuilder& ReportSize(uint32_t bits) { return Item(0x74, bits); }
  DescriptorBuilder& ReportCount(uint32_t count) { return Item(0x94, count); }
  DescriptorBuilder& Input(uint32_t flags = 0x02) { return Item(0x80, flags); }
  DescriptorBuilder& Output(uint32_t flags = 0x02) { return Item(0x90, flags); }
  DescriptorBuilder& Feature(uint32_t flags = 0x02) { return Item(0xB0, flags); }
  DescriptorBuilder& Push() { return Item(0xA4, 0, 0); }
  DescriptorBuilder& Pop() { return Item(0xB4, 0, 0); }
  DescriptorBuilder& Bytes(std::vector<uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }

  // size and count of one field of a report: count fields of `bits` bits each.
  DescriptorBuilder& Fields(uint32_t bits, uint32_t count) {
    return ReportSize(bits).ReportCount(count);
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // An item with `value` in the smallest data size that holds it, unless size is given.
  DescriptorBuilder& Item(uint8_t prefix, uint32_t value, int size = -1) {
    if (size < 0) size = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
    bytes_.push_back(static_cast<uint8_t>(prefix | (size == 4 ? 3 : size)));
    for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }

  std::vector<uint8_t> bytes_;
};

// The boot keyboard: modifiers, a reserved byte and six key codes in; five LEDs out.
inline std::vector<uint8_t> BootKeyboardDescriptor() {
  return DescriptorBuilder()
      .UsagePage(0x01)
      .Usage(0x06)
      .Application()
      .UsagePage(0x07)
      .UsageMinimum(0xE0)
      .UsageMaximum(0xE7)
      .Fields(1, 8)
      .Input()
      .Fields(8, 1)
      .Input(0x01)
      .UsagePage(0x08)
      .UsageMinimum(1)
      .UsageMaximum(5)
      .Fields(1, 5)
      .Output()
      .Fields(3, 1)
      .Output(0x01)
      .UsagePage(0x07)
      .UsageMinimum(0)
      .UsageMaximum(0xFF)
      .Fields(8, 6)
      .Input(0x00)
      .EndCollection()
      .bytes();
}

// The vendor interface: seven collections with report ids 1 to 7, only the last one with a
// feature report (id 7, seven data bytes).
inline std::vector<uint8_t> VendorInterfaceDescriptor() {
  return DescriptorBuilder()
      .UsagePage(0x01)
      .Usage(0x80)
      .Application()  // system control
      .ReportId(1)
      .Fields(8, 1)
      .Input()
      .EndCollection()
      .UsagePage(0x0C)
      .Usage(0x01)
      .Application()  // consumer control
      .ReportId(2)
      .Fields(16, 1)
      .Input(0x00)
      .EndCollection()
      .UsagePage(0x01)
      .Usage(0x06)
      .Application()  // all-keys keyboard
      .ReportId(3)
      .UsagePage(0x07)
      .Fields(1, 120)
      .Input()
      .EndCollection()
      .UsagePage(0x01)
      .Usage(0x02)
      .Application()  // mouse
      .Usage(0x01)
      .Physical()
      .ReportId(4)
      .UsagePage(0x09)
      .Fields(1, 8)
      .Input()
      .UsagePage(0x01)
      .Fields(8, 3)
      .Input(0x06)
      .EndCollection()
      .EndCollection()
      .UsagePage(0xFF00)
      .Usage(0x01)
      .Application()
      .ReportId(5)
      .Fields(8, 31)
      .Input()
      .EndCollection()
      .UsagePage(0xFF01)
      .Usage(0x02)
      .Application()
      .ReportId(6)
      .Fields(8, 15)
      .Output()
      .EndCollection()
      .UsagePage(0xFF02)
      .Usage(0x03)
      .Application()
      .ReportId(7)
      .Fields(8, 7)
      .Feature()
      .EndCollection()
      .bytes();
}

}  // namespace kestrava::platform::testing
