// The diagnostic lines: silent unless asked for, the option taken out of the command line, and
// warnings written whatever the switch says.
#include "core/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {
namespace {

// The switch is shared by the whole process, so it is put off before and after each test; a test
// that turns it on cannot affect the next one.
class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the variable set the test is skipped before its body runs, since the expectations
    // assume that only the calls made here decide the switch.
    if (std::getenv(kDiagnosticsVariable)) GTEST_SKIP() << kDiagnosticsVariable << " is set";
    SetDiagnosticsEnabled(false);
  }
  void TearDown() override { SetDiagnosticsEnabled(false); }
};

TEST_F(DiagnosticsTest, TheOptionTurnsTheLinesOnAndLeavesTheCommandLine) {
  const struct {
    std::vector<std::string> args;
    bool on;
    std::vector<std::string> left;
  } cases[] = {
      {{"kestrava"}, false, {"kestrava"}},
      {{"kestrava", "--diagnostics"}, true, {"kestrava"}},
      {{"probe", "--mode", "2", "--diagnostics", "5", "--diagnostics"},
       true,
       {"probe", "--mode", "2", "5"}},
      {{"probe", "--", "--diagnostics"}, false, {"probe", "--", "--diagnostics"}},
      {{"kestrava", "--diagnostics=1", "-diagnostics"},
       false,
       {"kestrava", "--diagnostics=1", "-diagnostics"}},
  };
  // In the third case both copies of the option go, so six arguments become four and "5" moves
  // from index 4 to 3. After "--" the same word is an operand and stays, and near spellings such
  // as "-diagnostics" do not count.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    SetDiagnosticsEnabled(false);
    // The pointers in argv lead into these strings, so storage must not be resized while argv is
    // in use. The copy also gives the call writable characters and leaves c.args intact.
    std::vector<std::string> storage = c.args;
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(c.args.size());
    EXPECT_EQ(EnableDiagnosticsIfAsked(argc, argv.data()), c.on);
    EXPECT_EQ(DiagnosticsEnabled(), c.on);
    ASSERT_EQ(argc, static_cast<int>(c.left.size()));
    for (int i = 0; i < argc; ++i)
      EXPECT_EQ(argv[static_cast<size_t>(i)], c.left[static_cast<size_t>(i)]) << i;
    // The list must stay null-terminated at its new length, as main receives it: in the third case
    // at argv[4].
    EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
  }
}

TEST_F(DiagnosticsTest, LinesAreWrittenOnlyWhenOnAndWarningsAlways) {
  ::testing::internal::CaptureStdout();
  DiagPrint(L"open dev: %08x\n", 0x10u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  SetDiagnosticsEnabled(true);
  ::testing::internal::CaptureStdout();
  DiagPrint(L"设备插入vid: %04x\n", 0x1a2cu);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "设备插入vid: 1a2c\n");

  SetDiagnosticsEnabled(false);
  ::testing::internal::CaptureStderr();
  WarnPrint(L"%ls: %ls\n", L"Warning", L"full");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: full\n");
}

// Both forms of the warning take one route: a sink, when set, receives each line whole and
// standard error nothing; without it the lines are back on standard error.
std::vector<std::string>& SunkLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST_F(DiagnosticsTest, WarningsOfBothFormsGoToTheSinkWhileItIsSet) {
  // The list is static and outlives the test, so a repeated run in the same process would
  // otherwise find old lines.
  SunkLines().clear();
  SetWarningSink([](std::string_view text) { SunkLines().emplace_back(text); });
  ::testing::internal::CaptureStderr();
  WarnPrint(L"%ls %d\n", L"宽", 1);
  // The 300 characters check that a long line is neither cut nor split: the sink must add exactly
  // one entry for it.
  WarnPrint("%s %d: %s\n", "narrow", 2, std::string(300, 'x').c_str());
  SetWarningSink(nullptr);
  WarnPrint("%s\n", "back");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "back\n");
  EXPECT_EQ(SunkLines(),
            (std::vector<std::string>{"宽 1\n", "narrow 2: " + std::string(300, 'x') + "\n"}));
}

}  // namespace
}  // namespace kestrava
