// The command line carried out in the main window, as the instance channel's thread does it: the
// window shows each change at once, the reports are the window's own, and bad input is refused
// with its reason before anything reaches the keyboard. Also the request and answer lines.
#include "ui/script_command.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QProcess>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_folder.h"
#include "tests/support/main_window_rig.h"
#include "tests/support/qt_wait.h"
#include "tests/support/wait_until.h"

namespace kestrava::ui {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;
using Report = std::array<uint8_t, emulator::kReportLength>;

ScriptSkin Skin() {
  return ScriptSkin::Read(QString::fromUtf8(KESTRAVA_TEST_SKIN_DIR),
                          QString::fromStdString(platform::ProgramFolder().string()));
}

// Runs the command on a thread of its own, as the channel does, while this (the UI) thread takes
// its events.
ScriptResult RunInWindow(MainWindowRig& rig, const ScriptSkin& skin,
                         const std::vector<std::string>& args) {
  ScriptResult result;
  std::atomic<bool> done{false};
  CMainDlg& window = *rig.window;
  std::thread channel([&] {
    const ScriptCommand::Place place{.model = window.Model(),
                                     .inWindow = true,
                                     .settle = [&window](std::chrono::milliseconds limit) {
                                       return ScriptCommand::SettleWindow(window, limit);
                                     }};
    result = ScriptCommand::Run(args, skin, place);
    done.store(true);
  });
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }, ScriptCommand::kDriverLimit));
  channel.join();
  testing::TakePostedEvents();
  return result;
}

bool WaitConnected(MainWindowRig& rig) {
  return WaitUntil([&] { return rig.window->Model().hidInserted.Get(0); }) &&
         WaitUntil([&] { return rig.VersionText().startsWith(QStringLiteral("Firmware")); });
}

TEST(ScriptCommandInWindowTest, TheWindowShowsTheChangeAtOnceAndSendsItsOwnReports) {
  MainWindowRig rig;
  rig.BuildAllPages();
  ASSERT_TRUE(WaitConnected(rig));
  MainWindowRig::Settle();
  const ScriptSkin skin = Skin();
  rig.keyboard->ClearLog();

  ScriptResult result = RunInWindow(rig, skin, {"profile", "2"});
  EXPECT_EQ(result.status, kScriptDone) << result.err;
  auto* selector = rig.Find<QComboBox>("cbx_in_lv");
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->currentIndex(), 1);

  result = RunInWindow(rig, skin, {"lighting", "--mode", "RIPPLE", "--brightness", "3"});
  EXPECT_EQ(result.status, kScriptDone) << result.err;
  EXPECT_EQ(result.out, "Profile 2: mode 4 Ripple, speed 4, brightness 3, colour Red\n");
  auto* modes = rig.Find<QComboBox>("cmb_profile1_mode");
  auto* brightness = rig.Find<QAbstractSlider>("bar_profile1_brightness");
  ASSERT_NE(modes, nullptr);
  ASSERT_NE(brightness, nullptr);
  EXPECT_EQ(modes->currentIndex(), 3);
  EXPECT_EQ(brightness->value(), 3);

  // The profile selected and its tables read, then the mode chosen and its brightness moved.
  const std::vector<Report> sets = rig.Sets();
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0], (Report{0x07, 0xFC, 0x02, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sets[1], (Report{0x07, 0xFB, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sets[2], (Report{0x07, 0xF7, 0x03, 0x07, 0x04, 0x00, 0, 0}));
  EXPECT_EQ(sets[3], (Report{0x07, 0xF7, 0x03, 0x03, 0x04, 0x00, 0, 0}));

  // The picture marks an assigned key once the tables read back show it.
  rig.keyboard->ClearLog();
  const RecordParam editorParams = rig.window->Model().recordParams.Get(0);
  const kit::CoordButtonInfo editorKey = rig.window->Model().selKeys.Get(0);
  result = RunInWindow(rig, skin, {"assign", "F5", "--key", "b"});
  EXPECT_EQ(result.status, kScriptDone) << result.err;
  EXPECT_EQ(rig.window->Model().singleKeys.Get(0), 0x3E);
  // The editor's key and settings are the user's again: an editor open meanwhile closes on them.
  EXPECT_EQ(rig.window->Model().recordParams.Get(0), editorParams);
  EXPECT_EQ(rig.window->Model().selKeys.Get(0), editorKey);
  ASSERT_FALSE(rig.Sets().empty());
  EXPECT_EQ(rig.Sets()[0], (Report{0x07, 0xFA, 0x02, 0x01, 0x3E, 0x01, 0x05, 0x01}));
}

TEST(ScriptCommandInWindowTest, BadInputIsRefusedWithItsReasonAndNothingIsSent) {
  MainWindowRig rig;
  ASSERT_TRUE(WaitConnected(rig));
  MainWindowRig::Settle();
  const ScriptSkin skin = Skin();
  rig.folder.Write("not-macros.xml", "a note, not a macro file\n");
  const std::string notMacros = (rig.folder.Path() / "not-macros.xml").string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"assign", "Esc", "--key", "B"}, kScriptUsage, "unknown key \"Esc\"; closest: Escape"},
      {{"assign", "F1", "--key", "Spacebar"},
       kScriptUsage,
       "unknown key \"Spacebar\"; closest: Space"},
      {{"assign", "F1"}, kScriptUsage, "give one of --macro, --key, --media or --combo"},
      {{"assign", "F1", "--macro", "nobody"}, kScriptUsage, "there is no macro group to choose"},
      {{"assign", "F1", "--media", "Louder"}, kScriptUsage, "there is no media key to choose"},
      {{"lighting", "--profile", "3", "--mode", "27"}, kScriptUsage, "valid are 1 to 26"},
      {{"lighting", "--profile", "1", "--mode", "Wave", "--color", "red"},
       kScriptUsage,
       "profile 1 has no colours"},
      {{"lighting", "--profile", "2", "--mode", "14", "--speed", "3"},
       kScriptUsage,
       "has no speed setting"},
      {{"lighting", "--profile", "2", "--mode", "Wave", "--brightness", "-1"},
       kScriptUsage,
       "valid are 0 to 10"},
      {{"lighting", "--mode"}, kScriptUsage, "option '--mode' requires an argument"},
      {{"lighting", "--mode", "Wave", "--bogus"}, kScriptUsage, "unrecognized option '--bogus'"},
      {{"profile", "0"}, kScriptUsage, "valid are 1 to 3"},
      {{"profile"}, kScriptUsage, "missing operand"},
      {{"reset"}, kScriptUsage, "add --yes"},
      {{"unassign", "F1"}, kScriptFailed, "F1 has no assignment in profile 1"},
      {{"macros", "import", notMacros}, kScriptFailed, "is not a macro group file"},
      {{"macros", "frobnicate"}, kScriptUsage, "unknown macros action 'frobnicate'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : std::string()));
    rig.keyboard->ClearLog();
    const ScriptResult result = RunInWindow(rig, skin, c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_TRUE(rig.Sets().empty());
  }
}

TEST(ScriptCommandLineTest, EveryCommandAnswersHelpAndTheProgramsHelpListsIt) {
  QProcess program;
  program.start(QStringLiteral(KESTRAVA_TEST_PROGRAM), {QStringLiteral("--help")});
  ASSERT_TRUE(program.waitForFinished(static_cast<int>(testing::kWaitLimit.count())));
  const QString help = QString::fromUtf8(program.readAllStandardOutput());
  const ScriptSkin skin = Skin();
  for (const std::string& sub : ScriptCommand::Subcommands()) {
    SCOPED_TRACE(sub);
    EXPECT_TRUE(help.contains(QStringLiteral("\n  %1").arg(QString::fromStdString(sub))));
    const std::optional<ScriptResult> result = ScriptCommand::Check({sub, "--help"}, skin);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, kScriptDone);
    EXPECT_EQ(result->out.rfind("Usage: kestrava " + sub + " ", 0), 0u) << result->out;
    EXPECT_TRUE(result->err.empty());
  }
}

TEST(ScriptCommandLineTest, RequestsAndAnswersKeepEveryCharacterOnOneLine) {
  const std::vector<std::string> args = {"macros", "export", "/tmp/a\tb\\c\nd.xml", "Group 1", ""};
  const std::string line = ScriptCommand::EncodeRequest(args);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(ScriptCommand::DecodeRequest(line), args);

  const ScriptResult result{kScriptFailed, "line 1\nline 2\n", "kestrava: a\\b\tc\n"};
  const std::optional<ScriptResult> back =
      ScriptCommand::DecodeAnswer(ScriptCommand::EncodeAnswer(result));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->status, result.status);
  EXPECT_EQ(back->out, result.out);
  EXPECT_EQ(back->err, result.err);

  for (const std::string bad : {"activate", "script", "script\tstatus\\", "script\t\\x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ScriptCommand::DecodeRequest(bad).has_value());
  }
  for (const std::string bad : {"", "0\tonly two", "7\t\t", "x\t\t", "0\t\\q\t"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ScriptCommand::DecodeAnswer(bad).has_value());
  }
}

}  // namespace
}  // namespace kestrava::ui
