/*
 * Checks the conversion between UTF-8 and wide text in both directions, with malformed input
 * turned into U+FFFD, and the comparison of names that ignores ASCII letter case.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(Text, Utf8RoundTrips) {
  for (const wchar_t* text : {L"", L"Group 1", L"检测到设备", L"\u2018", L"\U0001F600"}) {
    EXPECT_EQ(WideFromUtf8(Utf8FromWide(text)), text);
  }
}

TEST(Text, BrokenUtf8ReadsAsReplacementCharactersThatSurviveAWrite) {
  struct Case {
    const char* bytes;
    std::wstring wide;
  };
  // A complete but invalid sequence gives one U+FFFD for all its bytes, while the one cut short
  // gives one for each byte it has: two bytes, two characters.
  for (const Case& c : {Case{"\xF4\x90\x80\x80", L"\uFFFD"},  // beyond U+10FFFF
                        Case{"\xED\xA0\x80", L"\uFFFD"},      // a surrogate
                        Case{"\xC0\xAF", L"\uFFFD"},          // overlong '/'
                        Case{"a\x80"
                             "b",
                             L"a\uFFFDb"},                  // stray continuation
                        Case{"\xE6\xA3", L"\uFFFD\uFFFD"},  // cut short
                        Case{"\xFF", L"\uFFFD"}}) {
    SCOPED_TRACE(c.bytes);
    const std::wstring wide = WideFromUtf8(c.bytes);
    EXPECT_EQ(wide, c.wide);
    EXPECT_EQ(WideFromUtf8(Utf8FromWide(wide)), wide);
  }
}

TEST(Text, LoneSurrogatesWriteAsReplacementCharacters) {
  // EF BF BD is U+FFFD in UTF-8. The literals are split because "b" is a hex digit and would
  // otherwise be taken into the escape before it.
  EXPECT_EQ(Utf8FromWide(L"a\xD83D"
                         L"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf8FromWide(L"\xDE00"), "\xEF\xBF\xBD");
}

TEST(Text, CaseInsensitiveNames) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase("SubDevice", "subdevice"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("usb", "usbx"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("vid", "pid"));
}

}  // namespace
}  // namespace kestrava
