/*
 * Converts between the text of the socket protocol and the values behind it: report bytes, request
 * words, interface paths and log entries. The functions are independent of each other except for
 * the shared hex code, and keep no state between calls. Bad hex is reported to the caller, while
 * path characters that cannot be converted turn into U+FFFD.
 */
#include "emulator/sim_protocol.h"

namespace kestrava::emulator {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexFromBytes(const uint8_t* data, size_t length) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

// An empty string is valid and gives no bytes. On false, out may keep what was decoded before the
// bad digit: "07zz" leaves 0x07 in it.
bool BytesFromHex(std::string_view hex, std::vector<uint8_t>& out) {
  out.clear();
  if (hex.size() % 2) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // Trailing spaces end the scan with start at the end of the line, which must not count as an
    // empty word.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string Utf8FromWidePath(std::wstring_view path) {
  std::string out;
  for (wchar_t wc : path) {
    auto cp = static_cast<uint32_t>(wc);
    // Surrogates and values above U+10FFFF have no UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // The shift binds tighter than the OR. For U+00E9, 0xE9 >> 6 is 3 and the low six bits are
      // 0x29, giving C3 A9.
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::wstring WidePathFromUtf8(std::string_view path) {
  std::wstring out;
  size_t i = 0;
  while (i < path.size()) {
    const auto c = static_cast<unsigned char>(path[i]);
    // Number of continuation bytes the lead byte announces; 4 marks a byte that cannot start a
    // sequence.
    size_t extra = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : 4;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // A sequence cut off by the end of the string fails here, before the loop could read past it.
    bool ok = extra < 4 && i + extra < path.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(path[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = cp << 6 | (cc & 0x3F);
    }
    // Skips just the lead byte, so decoding resumes at the very next one: C3 41 becomes U+FFFD and
    // then "A".
    if (!ok) {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(cp);
    i += extra + 1;
  }
  return out;
}

std::string FormatLogLine(const ReportLogEntry& entry) {
  std::string line = std::to_string(entry.micros);
  line += entry.direction == ReportDirection::kSet ? " set " : " get ";
  line += HexFromBytes(entry.bytes.data(), entry.bytes.size());
  // Scripts read exactly three fields; whether the device took the report is in the state's
  // log only (the in-process Log()).
  return line;
}

}  // namespace kestrava::emulator
