#include "device/hid_discovery.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "core/diagnostics.h"
#include "device/hid_device.h"
#include "device/system_hid.h"

namespace kestrava::device {

namespace {

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

bool IsAsciiAlnum(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// -1 marks a character that is no hexadecimal digit; HexValue stops there.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  c = LowerAscii(c);
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// Matches `literal` (lower case) at `pos`, ignoring the case of the path.
bool LiteralAt(std::wstring_view path, size_t pos, std::wstring_view literal) {
  if (pos + literal.size() > path.size()) return false;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (LowerAscii(path[pos + i]) != literal[i]) return false;
  }
  return true;
}

bool FieldAt(std::wstring_view path, size_t pos, size_t width) {
  if (pos + width > path.size()) return false;
  return std::all_of(path.begin() + pos, path.begin() + pos + width, IsAsciiAlnum);
}

// Hexadecimal value of the field, read up to its first non-hexadecimal character.
int HexValue(std::wstring_view field) {
  // Each digit moves the value up one hexadecimal place: "1A2B" runs 1, 26, 418, 6699, while
  // "12G4" stops at G with 18 and "ZZ" gives 0, not -1.
  int value = 0;
  for (wchar_t c : field) {
    int digit = HexDigit(c);
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return value;
}

// A tagged field: `tag` followed by `width` letters or digits. Advances pos on a match.
bool TaggedField(std::wstring_view path, size_t& pos, std::wstring_view tag, size_t width,
                 int* value) {
  // On a miss pos and value stay as they were, so the caller can try the next optional tag at the
  // same place.
  if (!LiteralAt(path, pos, tag) || !FieldAt(path, pos + tag.size(), width)) return false;
  if (value) *value = HexValue(path.substr(pos + tag.size(), width));
  pos += tag.size() + width;
  return true;
}

// A part missing from the path arrives as -1, so wanted 0 refuses it and only wanted -1 lets it
// through.
bool FilterAccepts(int wanted, int actual) {
  if (wanted >= 0) return wanted == actual;
  return wanted == -1;
}

std::optional<std::wstring> CappedString(std::optional<std::wstring> text) {
  // The strings are read into a 1024-byte buffer whose last character is the terminator.
  constexpr size_t kMaxChars = 1024 / 2 - 1;
  // The cap is 1024 / 2 - 1 = 511 characters of two bytes; a missing string stays missing.
  if (text && text->size() > kMaxChars) text->resize(kMaxChars);
  return text;
}

}  // namespace

std::wstring FormatGuid(const Guid& guid) {
  // The text takes 32 digits and 4 dashes, 36 characters, plus the terminator, so 40 is enough.
  wchar_t buffer[40];
  std::swprintf(buffer, std::size(buffer), L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2),
                static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2],
                guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return buffer;
}

std::optional<HidPathIds> ParseHidPath(std::wstring_view path) {
  for (size_t start = 0; start < path.size(); ++start) {
    size_t pos = start;
    // Fresh for each start, so that a vid read before a failed pid match does not leak into a
    // later result.
    HidPathIds ids;
    if (!TaggedField(path, pos, L"hid#vid_", 4, &ids.vid)) continue;
    if (!TaggedField(path, pos, L"&pid_", 4, &ids.pid)) continue;
    // The revision is stepped over, not kept: unless pos moves past it, the tags behind it would
    // not match. These three tags are optional but must come in this order.
    TaggedField(path, pos, L"&rev_", 4, nullptr);
    TaggedField(path, pos, L"&mi_", 2, &ids.interfaceNumber);
    TaggedField(path, pos, L"&col", 2, &ids.subdevice);
    return ids;
  }
  return std::nullopt;
}

bool MatchesHidFilter(const HidPathIds& ids, int vid, const std::vector<int>& pids,
                      int interfaceNumber, int subdevice) {
  if (vid > 0 && vid != ids.vid) return false;
  if (!pids.empty() && std::find(pids.begin(), pids.end(), ids.pid) == pids.end()) return false;
  return FilterAccepts(interfaceNumber, ids.interfaceNumber) &&
         FilterAccepts(subdevice, ids.subdevice);
}

std::vector<HidDeviceInfo> EnumerateHidDevices(int vid, const std::vector<int>& pids,
                                               int interfaceNumber, int subdevice,
                                               platform::HidTransport* transport,
                                               bool readStrings) {
  std::vector<HidDeviceInfo> found;
  // Never list every HID device of the machine.
  if (pids.empty() && vid <= 0) return found;

  std::shared_ptr<platform::HidTransport> system;
  if (!transport) {
    system = SystemHidTransport();
    transport = system.get();
    if (!transport) return found;
  }

  const std::wstring guidText = FormatGuid(kHidInterfaceClassGuid);
  DiagPrint(L"got classs: guid={%ls}\n", guidText.c_str());
  const std::vector<platform::HidInterface> interfaces = transport->Enumerate();
  for (size_t index = 0; index < interfaces.size(); ++index) {
    const platform::HidInterface& present = interfaces[index];
    DiagPrint(L"enum interface: guid={%ls} index=%d\n", guidText.c_str(), static_cast<int>(index));
    if (present.path.empty()) {
      DiagPrint(L"获取接口信息失败\n");
      continue;
    }
    const std::optional<HidPathIds> ids = ParseHidPath(present.path);
    if (!ids || !MatchesHidFilter(*ids, vid, pids, interfaceNumber, subdevice)) continue;

    HidDeviceInfo& info = found.emplace_back();
    info.path = present.path;
    info.interfaceGuid = kHidInterfaceClassGuid;
    info.flags = present.flags;
    info.vendorId = static_cast<uint32_t>(ids->vid);
    info.productId = static_cast<uint32_t>(ids->pid);

    std::unique_ptr<platform::HidConnection> connection =
        transport->Open(present.path, kDefaultAccessMode);
    DiagPrint(L"open dev: %08x\n", connection ? NextHandleValue() : kInvalidHandle);
    if (!connection) continue;
    platform::HidAttributes attributes;
    if (connection->GetAttributes(attributes)) {
      info.version = attributes.versionNumber;
      info.versionNumber = attributes.versionNumber;
    }
    platform::HidCaps caps;
    if (connection->GetCaps(caps)) {
      info.usagePage = caps.usagePage;
      info.usage = caps.usage;
    }
    if (readStrings) {
      info.serialNumber = CappedString(connection->SerialNumber());
      info.manufacturer = CappedString(connection->Manufacturer());
      info.product = CappedString(connection->Product());
    }
  }
  return found;
}

}  // namespace kestrava::device
