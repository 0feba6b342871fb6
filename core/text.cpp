/*
 * Converts between UTF-8 and wide strings, and compares text without regard to ASCII case. Both
 * conversions walk the input once, turning one code point at a time into the other form. Malformed
 * input becomes U+FFFD instead of an error, so callers get a string back but no sign that
 * something was replaced.
 */
#include "core/text.h"

#include <cstdint>

namespace kestrava {

namespace {

// Where wchar_t has 16 bits (Windows), wide strings are UTF-16: code points beyond the basic
// plane take a surrogate pair.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;
constexpr uint32_t kFirstSupplementary = 0x10000;

void AppendCodePoint(std::wstring& out, uint32_t cp) {
  if (kWideIsUtf16 && cp >= kFirstSupplementary) {
    // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
    // 0x200, give 0xDE00.
    cp -= kFirstSupplementary;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

}  // namespace

std::wstring WideFromUtf8(std::string_view s) {
  std::wstring out;
  // Enough for any input, as no byte yields more than one wide unit.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    size_t extra = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);  // stray continuation or invalid lead byte
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k <= extra; ++k) {
      // The length test comes first, so a sequence cut off at the end reads nothing past it.
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode do not survive a round trip; they
    // read as one replacement character, as a writer would produce them.
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Indexed by the number of continuation bytes: C0 80 decodes to 0, below the 0x80 a two-byte
    // form must reach.
    if (ok && (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      out.push_back(0xFFFD);
      i += extra + 1;
      continue;
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Skips the lead byte alone so that what follows is read afresh: E2 41 gives U+FFFD and then
      // "A".
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += extra + 1;
  }
  return out;
}

std::string Utf8FromWide(std::wstring_view w) {
  std::string out;
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    auto cp = static_cast<uint32_t>(w[i]);
    if (kWideIsUtf16 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size()) {
      const auto low = static_cast<uint32_t>(w[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Undoes the split in AppendCodePoint: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = kFirstSupplementary + ((cp - 0xD800) << 10) + (low - 0xDC00);
        // Steps over the low half; the loop's own increment passes the high one.
        ++i;
      }
    }
    // Lone surrogates stay unpaired: they have no UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Plain range tests keep the result independent of the locale, and bytes of multi-byte UTF-8
    // characters fall outside them.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace kestrava
