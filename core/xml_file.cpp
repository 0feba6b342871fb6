#include "core/xml_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>

#include "core/text.h"

namespace kestrava {

namespace {

// A name no other writer in the folder picks at the same time: the process may save from more
// than one thread, and two processes may share the folder.
std::filesystem::path TemporaryName(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::filesystem::path name = file;
  name += ".tmp" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1));
  return name;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

pugi::xml_node FindElement(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && EqualsIgnoreAsciiCase(n.name(), name)) return n;
  }
  return {};
}

pugi::xml_attribute FindAttribute(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (EqualsIgnoreAsciiCase(a.name(), name)) return a;
  }
  return {};
}

int ParseUnsignedDecimal(std::string_view text) {
  constexpr uint64_t kMax = 0xFFFFFFFFu;  // ULONG_MAX where long has 32 bits
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digitsStart = i;
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!overflow) {
      value = value * 10 + static_cast<uint64_t>(text[i] - '0');
      overflow = value > kMax;
    }
  }
  if (i == digitsStart) return 0;
  if (overflow) return static_cast<int>(static_cast<uint32_t>(kMax));  // whatever the sign
  const auto magnitude = static_cast<uint32_t>(value);
  return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

bool SaveXmlAtomically(const pugi::xml_document& doc, const std::filesystem::path& file) {
  const std::filesystem::path temporary = TemporaryName(file);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    out.close();
    if (out.fail()) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace kestrava
