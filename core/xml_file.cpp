#include "core/xml_file.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "core/text.h"

namespace kestrava {

namespace fs = std::filesystem;

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

FileBytes ReadWholeFile(const fs::path& file) {
  constexpr size_t kChunk = 64 * 1024;
  FileBytes r;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  r.exists = fs::exists(status);
  // Opening a FIFO would wait for a writer; a directory or a device is no settings file.
  if (!r.exists || !fs::is_regular_file(status)) return r;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    r.exists = fs::exists(file, ec);  // gone in the meantime: missing, not unreadable
    return r;
  }
  // read() reports a failing read as badbit; iterating the buffer would throw instead.
  std::string chunk(kChunk, '\0');
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    r.bytes.append(chunk.data(), static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  r.readable = !in.bad();
  if (!r.readable) r.bytes.clear();
  return r;
}

bool LoadXml(pugi::xml_document& doc, const FileBytes& file) {
  return file.readable && doc.load_buffer(file.bytes.data(), file.bytes.size());
}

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

std::string XmlText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
  return std::move(out).str();
}

}  // namespace kestrava
