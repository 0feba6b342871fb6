// Command lines for CreateProcessW: every argument survives the system's own splitting
// (CommandLineToArgvW, the rules the C runtime follows) unchanged.
#include "platform/windows/command_line.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

namespace kestrava::platform {
namespace {

// Gives an empty vector when the system call fails, which no expected list here equals, so a
// failure shows up as a mismatch.
std::vector<std::wstring> SplitBySystem(const std::wstring& line) {
  int count = 0;
  wchar_t** parts = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out;
  if (parts == nullptr) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(parts[i]);
  // The array and its strings are one allocation, so a single LocalFree releases them after the
  // copies are made.
  LocalFree(parts);
  return out;
}

// Backslashes are special only before a quote. `end\` stays bare, but `end \` needs quotes for its
// blank, so its last backslash is doubled to keep the closing quote from being escaped. In `a\"b`
// the backslash is doubled and the quote gets its own, making three.
TEST(CommandLineTest, QuotesOnlyWhatNeedsIt) {
  const struct {
    std::wstring argument;
    std::wstring quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"back\\slash", L"back\\slash"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"end\\", L"end\\"},
      {L"end \\", L"\"end \\\\\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argument));
    EXPECT_EQ(QuoteArgument(c.argument), c.quoted);
  }
}

TEST(CommandLineTest, SystemSplitsItBackIntoTheSameArguments) {
  const std::vector<std::wstring> arguments = {
      L"plain",
      L"",
      L"two words",
      L"tab\there",
      L"quote\"inside",
      L"\"quoted\"",
      L"trailing\\",
      L"trailing blank\\",
      L"\\\\server\\share\\",
      L"a\\\\\"b",
      L"\x952e\x76d8 Gr\x00fc\x00df"
      L"e",
      L"%PATH% & | < >",
  };
  const std::wstring program = L"C:\\Program Files\\Kestrava\\update.exe";
  std::vector<std::wstring> expected = {program};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(SplitBySystem(BuildCommandLine(program, arguments)), expected);
}

}  // namespace
}  // namespace kestrava::platform
