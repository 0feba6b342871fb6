// Reading a hidraw node from sysfs: class/hidraw/hidrawN/device leads to the HID device (uevent,
// report_descriptor); its parent is the USB interface and that one's parent the USB device,
// when the device sits on USB at all.
#include "platform/linux/hidraw_node.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>

#include "core/text.h"

namespace kestrava::platform {

namespace fs = std::filesystem;

namespace {

// Sysfs attributes are small; the cap only guards against being pointed at something else.
constexpr std::streamsize kMaxAttributeBytes = 64 * 1024;

// Returns an empty string for an empty file and nullopt only when the file cannot be opened or
// read. The buffer starts at the full cap and is trimmed to what arrived, because the size sysfs
// reports for an attribute is not the length of its content. Anything beyond the cap is cut off.
std::optional<std::string> ReadAttribute(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(kMaxAttributeBytes), '\0');
  in.read(text.data(), kMaxAttributeBytes);
  // A read that ends before the cap sets eofbit and failbit, which is the normal outcome here, so
  // only badbit counts as an error.
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// A text attribute without its trailing newline.
std::optional<std::string> ReadTextAttribute(const fs::path& path) {
  auto text = ReadAttribute(path);
  // Newlines inside the text stay: Read splits the uevent into lines by them.
  if (text) {
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  }
  return text;
}

std::optional<uint32_t> ParseHex(std::string_view text) {
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be hex digits. from_chars stops at the first other character, so "1A2C:"
  // fails the end check, a "0x" prefix fails likewise, and a value above 32 bits reports an error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::optional<uint32_t> ReadHexAttribute(const fs::path& path) {
  auto text = ReadTextAttribute(path);
  return text ? ParseHex(*text) : std::nullopt;
}

// HID_ID=0003:00001A2C:00008B03 (bus, vendor, product).
bool ParseHidId(std::string_view value, HidrawNode& node) {
  const size_t first = value.find(':');
  // With no first colon, npos is passed on as it is; npos + 1 would wrap to 0 and search from the
  // start again.
  const size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  auto bus = ParseHex(value.substr(0, first));
  auto vendor = ParseHex(value.substr(first + 1, second - first - 1));
  auto product = ParseHex(value.substr(second + 1));
  if (!bus || !vendor || !product) return false;
  // The node is written only once all three fields have parsed, so a malformed value leaves it
  // untouched.
  node.busType = static_cast<uint16_t>(*bus);
  node.vendorId = static_cast<uint16_t>(*vendor);
  node.productId = static_cast<uint16_t>(*product);
  return true;
}

// The interface number that HID drivers put at the end of the physical path: ".../input1".
int InterfaceFromPhys(std::string_view phys) {
  // For "usb-0000:00:14.0-3/input1" the tail is "input1" and the result 1. The digits are decimal
  // here, unlike the hex of bInterfaceNumber.
  const size_t slash = phys.rfind('/');
  if (slash == std::string_view::npos) return -1;
  std::string_view tail = phys.substr(slash + 1);
  constexpr std::string_view kInput = "input";
  if (tail.substr(0, kInput.size()) != kInput || tail.size() == kInput.size()) return -1;
  unsigned number = 0;
  auto digits = tail.substr(kInput.size());
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number > 0xFF) return -1;
  return static_cast<int>(number);
}

void AppendFormat(std::wstring& out, const wchar_t* format, unsigned value) {
  // Room for the longest use: a five-character prefix such as "&pid_", eight hex digits and the
  // terminator make 14.
  wchar_t buffer[16];
  int written = std::swprintf(buffer, std::size(buffer), format, value);
  if (written > 0) out.append(buffer, static_cast<size_t>(written));
}

}  // namespace

std::optional<unsigned> HidrawNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "hidraw";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) {
    return std::nullopt;
  }
  std::string_view digits = name.substr(kPrefix.size());
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;  // one spelling per node
  unsigned number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Rejects trailing characters ("hidraw3x") and numbers too large for unsigned. An accepted name
  // is therefore a single path component, which Read and HidrawTransport append to their roots.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

std::optional<HidrawNode> HidrawNode::Read(const fs::path& sysRoot, std::string_view name) {
  auto number = HidrawNumber(name);
  if (!number) return std::nullopt;
  std::error_code error;
  // Resolving the symlinks matters for the parent_path steps below, which must climb the real
  // device tree and not class/hidraw. The error_code overload turns a node that has vanished into
  // nullopt instead of an exception.
  const fs::path device =
      fs::canonical(sysRoot / "class" / "hidraw" / std::string(name) / "device", error);
  if (error) return std::nullopt;
  auto uevent = ReadTextAttribute(device / "uevent");
  if (!uevent) return std::nullopt;

  HidrawNode node;
  node.name = std::string(name);
  node.number = *number;
  bool haveId = false;
  std::string phys;
  std::string_view rest = *uevent;
  while (!rest.empty()) {
    // A last line without a newline ends at the end of the text. For "A=1\nB=2" the first pass
    // removes four characters, the second three, and the loop ends.
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    if (key == "HID_ID")
      haveId = ParseHidId(value, node);
    else if (key == "HID_NAME")
      node.hidName = std::string(value);
    else if (key == "HID_PHYS")
      phys = std::string(value);
    else if (key == "HID_UNIQ")
      node.hidUniq = std::string(value);
  }
  // Without a valid HID_ID there is no identity to report, so ListAll skips the node and
  // HidrawTransport::Open treats it as gone.
  if (!haveId) return std::nullopt;

  // Read as raw bytes: the text variant would strip a final 0x0A or 0x0D that belongs to the
  // descriptor. An unreadable descriptor does not reject the node.
  if (auto bytes = ReadAttribute(device / "report_descriptor")) {
    node.descriptor =
        ReportDescriptor::Parse(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  } else {
    node.descriptor.wellFormed = false;
  }

  // A USB HID device hangs below its USB interface, which hangs below the USB device.
  const fs::path usbInterface = device.parent_path();
  // The presence of bInterfaceNumber decides whether the parent counts as a USB interface. Each
  // USB attribute read below may be missing on its own and then stays nullopt.
  if (auto interfaceNumber = ReadHexAttribute(usbInterface / "bInterfaceNumber")) {
    node.interfaceNumber = static_cast<int>(*interfaceNumber & 0xFF);
    const fs::path usbDevice = usbInterface.parent_path();
    if (auto bcd = ReadHexAttribute(usbDevice / "bcdDevice")) {
      node.version = static_cast<uint16_t>(*bcd);
    }
    node.manufacturer = ReadTextAttribute(usbDevice / "manufacturer");
    node.product = ReadTextAttribute(usbDevice / "product");
    node.serial = ReadTextAttribute(usbDevice / "serial");
  } else {
    node.interfaceNumber = InterfaceFromPhys(phys);
  }
  return node;
}

std::vector<HidrawNode> HidrawNode::ListAll(const fs::path& sysRoot) {
  std::vector<HidrawNode> nodes;
  std::error_code error;
  // A missing class directory gives an empty list, and an error while iterating ends the walk with
  // the nodes found so far.
  for (fs::directory_iterator it(sysRoot / "class" / "hidraw", error), end; !error && it != end;
       it.increment(error)) {
    if (auto node = Read(sysRoot, it->path().filename().string())) {
      nodes.push_back(std::move(*node));
    }
  }
  // Directory order is unspecified. Comparing numbers, not names, puts hidraw10 after hidraw9.
  std::sort(nodes.begin(), nodes.end(),
            [](const HidrawNode& a, const HidrawNode& b) { return a.number < b.number; });
  return nodes;
}

// HidrawTransport::Open rebuilds these paths and compares them with the one it was given, so the
// same node must yield the same text each time. The node goes after the last '#', where NodeOfPath
// looks for it.
std::vector<std::wstring> HidrawNode::InterfacePaths(const fs::path& devRoot) const {
  std::wstring base = L"\\\\?\\hid#";
  AppendFormat(base, L"vid_%04x", vendorId);
  AppendFormat(base, L"&pid_%04x", productId);
  if (interfaceNumber >= 0) AppendFormat(base, L"&mi_%02x", static_cast<unsigned>(interfaceNumber));
  const std::wstring node = L"#" + WideFromUtf8((devRoot / name).string());

  std::vector<std::wstring> paths;
  const size_t count = descriptor.collections.size();
  if (count <= 1) {
    paths.push_back(base + node);
    return paths;
  }
  for (size_t i = 0; i < count; ++i) {
    std::wstring path = base;
    // The suffix counts from 1 in hex, so index 9 becomes "&col0a". The position in the returned
    // vector stays the collection's index, which Open relies on.
    AppendFormat(path, L"&col%02x", static_cast<unsigned>(i + 1));
    paths.push_back(path + node);
  }
  return paths;
}

}  // namespace kestrava::platform
