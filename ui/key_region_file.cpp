#include "ui/key_region_file.h"

#include <cctype>
#include <climits>
#include <pugixml.hpp>
#include <system_error>

#include "core/text.h"
#include "core/xml_file.h"

namespace kestrava::ui {

namespace {

constexpr const char* kRootName = "positions";
constexpr int kMissingNumber = -1;  // "id" and "value" when the attribute is absent

std::string WithoutChars(std::string_view text, std::string_view drop) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (drop.find(c) == std::string_view::npos) kept.push_back(c);
  }
  return kept;
}

void SkipWhitespace(std::string_view text, size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One decimal number at `at`, as "%d" reads it: leading whitespace, optional sign, at least one
// digit. Values beyond int are clamped.
bool ReadDecimal(std::string_view text, size_t& at, int& out) {
  // Works on a copy of the position: at and out are written only on success, so a failed read
  // leaves the caller's values as they were.
  size_t i = at;
  SkipWhitespace(text, i);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Once the value has passed INT_MAX, further digits are skipped over but no longer added. This
    // prevents overflow, and at still lands behind the whole number: "99999999999" is consumed
    // completely and gives 2147483647.
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  out = static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
  at = i;
  return true;
}

KeyRegionFile::Result FromDocument(const pugi::xml_document& doc, const std::string& origin) {
  KeyRegionFile::Result result;
  const pugi::xml_node root = FindElement(doc, kRootName);
  if (!root) {
    result.error = "key-region file " + origin + " has no \"positions\" root element";
    return result;
  }
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    // Comments and text between the keys are passed over; the names of the elements are not
    // checked.
    if (node.type() != pugi::node_element) continue;
    kit::CoordButtonInfo key;
    key.id = FindAttribute(node, "id").as_int(kMissingNumber);
    key.value = FindAttribute(node, "value").as_int(kMissingNumber);
    key.name = WideFromUtf8(FindAttribute(node, "name").value());
    const pugi::xml_attribute color = FindAttribute(node, "color");
    key.color = color ? KeyRegionFile::ParseColor(color.value()) : KeyRegionFile::kDefaultColor;
    if (const pugi::xml_attribute rect = FindAttribute(node, "rect")) {
      key.rect = KeyRegionFile::ParseRect(rect.value());
    }
    // Elements without an id share the entry -1, so only the last of them remains.
    result.keys[key.id] = key;
  }
  return result;
}

}  // namespace

// "#FF8000" gives 0xFF8000, and reading stops at the first character that is no hex digit, so
// "#FF80GG" gives 0xFF80. With more than eight digits the lowest 32 bits remain: "123456789"
// becomes 0x23456789. "-1" gives 0xFFFFFFFF.
uint32_t KeyRegionFile::ParseColor(std::string_view text) {
  const std::string digits = WithoutChars(text, " #");
  size_t i = 0;
  SkipWhitespace(digits, i);
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  bool any = false;
  // Without this step the "x" would end the number after its 0. A bare "0x" counts as 0, not as a
  // missing number.
  if (i + 1 < digits.size() && digits[i] == '0' && (digits[i + 1] == 'x' || digits[i + 1] == 'X')) {
    i += 2;
    any = true;  // the 0 of the prefix is a number on its own
  }
  uint32_t value = 0;  // wraps as the unsigned conversion does
  for (; i < digits.size() && HexDigit(digits[i]) >= 0; ++i) {
    value = value * 16 + static_cast<uint32_t>(HexDigit(digits[i]));
    any = true;
  }
  if (!any) return kDefaultColor;
  return negative ? 0u - value : value;
}

// "10,20,30,40" gives left 10, top 20, right 40 and bottom 60. "10,20" leaves width and height at
// 0, so right equals left and bottom equals top.
kit::KeyRect KeyRegionFile::ParseRect(std::string_view text) {
  const std::string compact = WithoutChars(text, " ");
  int numbers[4] = {0, 0, 0, 0};
  size_t at = 0;
  for (int n = 0; n < 4; ++n) {
    if (n > 0) {
      if (at >= compact.size() || compact[at] != ',') break;
      ++at;
    }
    if (!ReadDecimal(compact, at, numbers[n])) break;
  }
  const auto [x, y, width, height] = numbers;
  // The sums are formed in long long and then clamped, because x + width can exceed int even
  // though each number fits.
  auto edge = [](long long sum) {
    return static_cast<int>(sum < INT_MIN ? INT_MIN : sum > INT_MAX ? INT_MAX : sum);
  };
  return {.left = x, .top = y, .right = edge(1LL * x + width), .bottom = edge(1LL * y + height)};
}

KeyRegionFile::Result KeyRegionFile::Read(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    Result result;
    result.error =
        "key-region file " + file.string() +
        (std::filesystem::exists(file, error) ? " is not a regular file" : " does not exist");
    return result;
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
  if (!parsed) {
    Result result;
    result.error = "key-region file " + file.string() + " cannot be read: " + parsed.description() +
                   " at offset " + std::to_string(parsed.offset);
    return result;
  }
  return FromDocument(doc, file.string());
}

KeyRegionFile::Result KeyRegionFile::Parse(std::string_view text, const std::string& origin) {
  pugi::xml_document doc;
  // load_buffer parses a copy, so text need not outlive the call, and it may lack a terminating
  // zero because its size is passed.
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    Result result;
    result.error = "key-region file " + origin + " cannot be read: " + parsed.description() +
                   " at offset " + std::to_string(parsed.offset);
    return result;
  }
  return FromDocument(doc, origin);
}

}  // namespace kestrava::ui
