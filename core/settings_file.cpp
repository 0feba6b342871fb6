#include "core/settings_file.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <pugixml.hpp>
#include <string_view>

#include "core/os_mutex.h"
#include "core/text.h"
#include "core/xml_file.h"

namespace kestrava {

namespace {

Mutex g_lock;
std::wstring g_language;
UsbInfo g_usb;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::wstring Text(const pugi::xml_node& node, std::string_view name) {
  pugi::xml_attribute a = FindAttribute(node, name);
  return a ? WideFromUtf8(a.value()) : std::wstring();
}

// Signed decimal from the start of text: optional blanks and sign, then digits; saturates.
int LeadingSignedDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops long before int64_t could overflow, yet lets 2147483648 through, which negated is the
    // smallest int. A longer number is already out of range and is clamped below.
    if (value > int64_t{std::numeric_limits<int>::max()} + 1) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

Settings FromDocument(const pugi::xml_document& doc) {
  Settings s;
  if (pugi::xml_node local = FindElement(doc, "local")) s.language = Text(local, "language");
  if (pugi::xml_node usb = FindElement(doc, "usb")) {
    // A missing attribute is a null handle whose value() is an empty string, which parses to 0.
    s.usb.vid = ParseHexNumber(FindAttribute(usb, "vid").value());
    s.usb.pid = ParseHexNumber(FindAttribute(usb, "pid").value());
    s.usb.interface = ParseHexNumber(FindAttribute(usb, "interface").value());
    s.usb.subdevice = ParseHexNumber(FindAttribute(usb, "subdevice").value());
  }
  if (pugi::xml_node funkey = FindElement(doc, "funkey")) {
    for (pugi::xml_node n = funkey.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      MacroFuncKey key;
      key.name = Text(n, "name");
      if (key.name.empty()) continue;
      key.path = Text(n, "path");
      key.argm = Text(n, "argm");
      key.code = ParseUnsignedDecimal(FindAttribute(n, "code").value());
      s.functionKeys.push_back(std::move(key));
    }
  }
  if (pugi::xml_node combkey = FindElement(doc, "combkey")) {
    for (pugi::xml_node n = combkey.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      MacroCombKey key;
      key.name = Text(n, "name");
      key.pairs = ParseCombinationCode(FindAttribute(n, "code").value());
      s.combinations.push_back(std::move(key));
    }
  }
  return s;
}

}  // namespace

// Reads up to the first character that is no hex digit, so "0x1F" and "1Fh" both give 31.
int ParseHexNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  uint64_t value = 0;
  for (; i < text.size() && IsHexDigit(text[i]); ++i) {
    value = (value << 4) | static_cast<uint64_t>(HexValue(text[i]));
    if (value > 0xFFFFFFFFu) return 0;  // no identity is that long: treat it as absent
  }
  // Values from 80000000 up wrap to negative ints: FFFFFFFF becomes -1.
  return static_cast<int>(static_cast<uint32_t>(value));
}

// Commas separate the pairs, colons the two numbers of one. "17:65,,18" gives (17, 65) and (18,
// 0): the empty piece is skipped and a missing number stays 0. Blanks are removed first, so "1
// 2:3" reads as (12, 3).
std::vector<std::pair<int, int>> ParseCombinationCode(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ') compact.push_back(c);
  }
  std::vector<std::pair<int, int>> pairs;
  std::string_view rest = compact;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    // The npos case needs its own branch: npos + 1 is 0, so substr would return the whole text
    // again and the loop would not end.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (piece.empty()) continue;
    int numbers[2] = {0, 0};
    int found = 0;
    while (!piece.empty() && found < 2) {
      size_t colon = piece.find(':');
      std::string_view part = piece.substr(0, colon);
      piece = colon == std::string_view::npos ? std::string_view() : piece.substr(colon + 1);
      // An empty part takes no place in the pair, so ":5" gives (5, 0).
      if (part.empty()) continue;
      numbers[found++] = LeadingSignedDecimal(part);
    }
    pairs.emplace_back(numbers[0], numbers[1]);  // a piece of colons only still gives (0, 0)
  }
  return pairs;
}

Settings ReadSettingsText(const char* data, size_t size) {
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return {};
  return FromDocument(doc);
}

Settings ReadSettingsFile(const std::filesystem::path& file) {
  pugi::xml_document doc;
  if (!LoadXml(doc, ReadWholeFile(file))) return {};
  return FromDocument(doc);
}

std::wstring LanguageSetting() {
  std::lock_guard lock(g_lock);
  return g_language;
}

void ReadLanguage(const std::filesystem::path& folder) {
  // Read before locking, so callers of LanguageSetting do not wait for the disk.
  std::wstring language = ReadSettingsFile(folder / kSettingsFileName).language;
  std::lock_guard lock(g_lock);
  g_language = std::move(language);
}

const char* StartupTranslatorName(const std::wstring& language) {
  return language == L"cn" ? "lang_cn" : "lang_en";
}

UsbInfo ConfiguredUsbInfo() {
  std::lock_guard lock(g_lock);
  return g_usb;
}

void SetConfiguredUsbInfo(const UsbInfo& info) {
  std::lock_guard lock(g_lock);
  g_usb = info;
}

}  // namespace kestrava

namespace kestrava {

void LoadDeviceSettings(const std::filesystem::path& folder,
                        ShapeVector<MacroFuncKey>& functionKeys,
                        ShapeVector<MacroCombKey>& combinations) {
  Settings s = ReadSettingsFile(folder / kSettingsFileName);
  SetConfiguredUsbInfo(s.usb);
  auto append = [](auto& property, auto& items) {
    property.Modify([&](auto* values, int count) {
      if (count > 0) values[0].insert(values[0].end(), items.begin(), items.end());
    });
  };
  append(functionKeys, s.functionKeys);
  append(combinations, s.combinations);
}

}  // namespace kestrava
