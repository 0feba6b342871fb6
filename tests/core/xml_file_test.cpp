// The number form of the files' attributes.
#include "core/xml_file.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(XmlFile, NumbersReadLikeTheUnsignedConversionOfA32BitLong) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"0", 0},           {"10", 10},         {"-1", -1},        {"4294967295", -1},
      {"4294967294", -2}, {"4294967296", -1}, {"99999999999999999999999", -1},
      {"-5", -5},         {"+7", 7},          {" \t12", 12},     {"12abc", 12},
      {"abc", 0},         {"", 0},            {"-", 0},          {"0x10", 0},
      {"2147483648", static_cast<int>(0x80000000u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseUnsignedDecimal(c.text), c.value);
  }
}

}  // namespace
}  // namespace kestrava
