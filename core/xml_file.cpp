#include "core/xml_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "core/text.h"

namespace kestrava {

namespace fs = std::filesystem;

namespace {

// A name no other writer in the folder picks at the same time: the process may save from more
// than one thread, and two processes may share the folder.
fs::path TemporaryName(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path name = file;
  name += ".tmp" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1));
  return name;
}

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

bool ReplaceFileAtomically(const fs::path& file, std::string_view text, bool keepAside) {
  const fs::path temporary = TemporaryName(file);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (out.fail()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  if (keepAside) {
    fs::path aside = file;
    aside += kKeptAsideSuffix;
    fs::rename(file, aside, error);
    std::error_code ignored;
    if (error && fs::exists(fs::symlink_status(file, ignored))) {
      // What could not be read may still be the user's: rather no save than a lost file.
      std::fprintf(stderr, "not saving %s: could not keep the file there as %s (%s)\n",
                   file.string().c_str(), aside.string().c_str(), error.message().c_str());
      fs::remove(temporary, ignored);
      return false;
    }
    error.clear();
  }
  fs::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

bool SaveXmlAtomically(const pugi::xml_document& doc, const fs::path& file, bool keepAside) {
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
  return ReplaceFileAtomically(file, std::move(out).str(), keepAside);
}

}  // namespace kestrava
