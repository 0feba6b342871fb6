// The driver service against the in-process emulated keyboard, asserted from the keyboard's
// report log and state and from what reaches the window's model.
#include "driver/driver_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "device/pause.h"
#include "device/upgrade_lock.h"
#include "macro/keyboard_hook.h"
#include "platform/named_lock.h"
#include "tests/support/driver_rig.h"
#include "tests/support/kept_copies.h"
#include "tests/support/pause_check.h"
#include "tests/support/wait_until.h"

namespace kestrava::driver {
namespace {

using device::KeyTables;
using device::ScopedSleeper;
using emulator::Keyboard;
using emulator::ReportDirection;
using emulator::ReportLogEntry;
using testing::DriverRig;
using testing::SimPath;
using namespace std::chrono_literals;

// Drives the whole driver service through the window's model and checks both ends: the reports the
// emulated keyboard logged and the values that came back. SysInit() runs the connection sequence,
// setting or notifying a window property hands work to the driver, and Settle() has to follow
// before results are read, because that work is posted. Many tests clear the keyboard's log after
// the setup so that only the step in question is compared. The window counts profiles from 0, the
// keyboard from 1. Timing cases keep real pauses; the others install a sleeper that does not wait.
std::string Hex(const std::array<uint8_t, 8>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    // Two lower-case digits and the terminator fit b. Without separators a report is always 16
    // characters, so substr(0, 4) in the tests means its first two bytes.
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

// "set 07f2..." / "get 0700..." lines of the log, accepted or not.
std::vector<std::string> Lines(const std::vector<ReportLogEntry>& log) {
  std::vector<std::string> lines;
  for (const auto& e : log)
    lines.push_back((e.direction == ReportDirection::kSet ? "set " : "get ") + Hex(e.bytes));
  return lines;
}

// Replies are left out, and reports the keyboard refused are kept: retries of a failing device
// show up here as repeated lines.
std::vector<std::string> Sets(const std::vector<ReportLogEntry>& log) {
  std::vector<std::string> lines;
  for (const auto& e : log) {
    if (e.direction == ReportDirection::kSet) lines.push_back(Hex(e.bytes));
  }
  return lines;
}

// Pauses are not the point of most cases; they run without them.
class DriverServiceTest : public ::testing::Test {
 protected:
  // Declared before rig, so it is in place while the rig is built and still there when the driver
  // shuts down.
  ScopedSleeper fast{[](std::chrono::milliseconds) {}};
  DriverRig rig;
};

std::vector<int64_t> Times(const std::vector<ReportLogEntry>& log) {
  std::vector<int64_t> times;
  for (const auto& e : log) times.push_back(e.micros);
  return times;
}

// The gaps add up the driver's single pauses: 40 ms are two of 20 between the table request and
// its first reply, 120 ms are the 100 between the tables plus the 20 before the next read. Bytes
// are asserted before times, since a gap means something only when both its reports are the
// expected ones.
TEST(DriverServiceTiming, ConnectionSequenceBytesAndPauses) {
  const std::vector<std::string> expected = {
      "set 07f2000000000000", "get 0700250000000000",  // version 0x0025
      "set 07fd000000000000", "get 07fd010000000000",  // profile 1
      "set 07fb000000000000", "get 0701000000000000",
      "get 0700000000000000",                          // table A: profile, 12 keys, count
      "get 0700000000000000", "get 0700000000000000",  // table B
  };
  std::vector<std::vector<int64_t>> runs;
  for (int run = 0; run < testing::kPauseRuns; ++run) {
    SCOPED_TRACE(run);
    DriverRig rig;
    rig.SysInit();
    const auto log = rig.keyboard->Log();
    ASSERT_EQ(Lines(log), expected);
    runs.push_back(Times(log));
    EXPECT_TRUE(rig.window->hidInserted.At(0));
    EXPECT_EQ(rig.window->keyboardVersion.At(0), 37);
    EXPECT_EQ(rig.window->profileSel.At(0), 0);
  }
  // After each query's reply, then the key tables' own pauses.
  testing::ExpectPauses(runs, {0ms, 100ms, 0ms, 100ms, 40ms, 20ms, 120ms, 20ms});
}

// These build a keyboard and a rig of their own: a second driver service in the process would
// be a peer of the first, taking its writes and sending to its own keyboard.
TEST(DriverServiceConnection, VersionAndActiveProfileReachTheWindow) {
  ScopedSleeper fast{[](std::chrono::milliseconds) {}};
  struct Case {
    uint16_t version;
    int keyboardProfile;
    int expectedVersion;
    int expectedProfile;
  };
  // The version is the reply's two bytes as one number: 0x0102 is 1 * 256 + 2 = 258. Keyboard
  // profile 3 is 2 in the window.
  for (const Case& c : {Case{0x0025, 1, 37, 0}, Case{0x0100, 3, 256, 2}, Case{0x0102, 2, 258, 1}}) {
    SCOPED_TRACE(c.version);
    auto keyboard = std::make_shared<Keyboard>();
    keyboard->SetFirmwareVersion(c.version);
    keyboard->SetActiveProfile(c.keyboardProfile);
    // Built inside the loop after the keyboard's state is set, and gone before the next round, so
    // there is one driver at a time.
    DriverRig r(keyboard);
    r.SysInit();
    EXPECT_EQ(r.window->keyboardVersion.At(0), c.expectedVersion);
    EXPECT_EQ(r.window->profileSel.At(0), c.expectedProfile);
    EXPECT_EQ(r.driver->Model().profileSel.At(0), c.expectedProfile);
  }
}

TEST(DriverServiceConnection, KeyTablesFillTheSlotPropertiesAndReportInvalidCodes) {
  ScopedSleeper fast{[](std::chrono::milliseconds) {}};
  auto keyboard = std::make_shared<Keyboard>();
  emulator::ProfileState p1;
  p1.macroSlots[0].key = 0x04;
  p1.macroSlots[11].key = 0xE0;
  p1.singleKeySlots[2] = {0x29, 0x3A};
  keyboard->SetProfile(1, p1);
  DriverRig r(keyboard);
  r.SysInit();
  // Slot order is kept, empty slots included: slot 11 lands at index 11, not behind the last used
  // one. Of a single-key slot only the key 0x29 is shown, not the second code.
  std::vector<int> macro(12, 0), single(12, 0);
  macro[0] = 0x04;
  macro[11] = 0xE0;
  single[2] = 0x29;
  EXPECT_TRUE(r.window->recordedKeys.Equals(macro.data(), 12));
  EXPECT_TRUE(r.window->singleKeys.Equals(single.data(), 12));

  KeyTables tables = r.driver->ReadKeyTablesIntoModel();
  EXPECT_TRUE(tables.valid);
  EXPECT_EQ(tables.activeProfile, 1);
  EXPECT_EQ(tables.macroSlotsUsed, 2);
  EXPECT_EQ(tables.singleSlotsUsed, 1);

  p1.macroSlots[5].key = 0x66;  // not a key code the keyboard may hold
  keyboard->SetProfile(1, p1);
  tables = r.driver->ReadKeyTablesIntoModel();
  EXPECT_FALSE(tables.valid);
  EXPECT_EQ(r.driver->Model().recordedKeys.At(5), 0x66) << "stored all the same";
}

TEST_F(DriverServiceTest, MusicModeOfProfileTwoStartsTheCaptureAndModeZeroStopsItFirst) {
  rig.keyboard->SetActiveProfile(3);  // the page's profile is the active one: nothing to select
  rig.SysInit();
  rig.keyboard->ClearLog();
  rig.capture->Clear();
  // Mode 25 is 0x19 in the report, followed by the settings the model starts with, 07 and 04.
  rig.window->profile2.modeSel.Set(25, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  auto log = rig.keyboard->Log();
  ASSERT_EQ(Sets(log), std::vector<std::string>{"07f7190704000000"});
  auto events = rig.capture->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, "start");
  // Keyboard and capture stamp their events on one clock, which makes the order across the two
  // logs visible. Starting the capture is the last step and stopping it the first, so it runs only
  // while the keyboard is in the music mode.
  EXPECT_GE(events[0].micros, log[0].micros) << "sent before the capture starts";

  rig.keyboard->ClearLog();
  rig.capture->Clear();
  rig.window->profile2.modeSel.Set(0, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  log = rig.keyboard->Log();
  ASSERT_EQ(Sets(log), std::vector<std::string>{"07f7000704000000"});
  events = rig.capture->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, "stop");
  EXPECT_LE(events[0].micros, log[0].micros) << "capture stopped before sending";
}

TEST_F(DriverServiceTest, CapturedBlocksBecomeMusicFramesOfTheActiveProfile) {
  rig.keyboard->SetActiveProfile(3);
  rig.SysInit();
  ASSERT_EQ(rig.window->profileSel.At(0), 2);
  rig.keyboard->ClearLog();
  // -32768 is the loudest sample and the one whose magnitude does not fit int16_t, so a level
  // worked out from it needs a wider type. It gives level 5, silence gives level 0.
  rig.capture->Deliver(std::vector<int16_t>(64, -32768));
  rig.capture->Deliver(std::vector<int16_t>(64, 0));
  auto sets = Sets(rig.keyboard->Log());
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].substr(0, 8), "07f71905") << "music mode 25 at level 5";
  EXPECT_EQ(sets[1].substr(0, 8), "07f71900");

  // Another page shown changes nothing: the frames go to the profile that is active.
  rig.window->profileSel.Set(0, 0, kPeersOnly, kIfChanged);
  DriverRig::Settle();
  rig.keyboard->ClearLog();
  rig.capture->Deliver(std::vector<int16_t>(64, 0));
  ASSERT_EQ(Sets(rig.keyboard->Log()).size(), 1u);
  EXPECT_EQ(Sets(rig.keyboard->Log())[0].substr(0, 6), "07f719");

  rig.driver->Model().modeGpSel.Set(7, 0, kPeersOnly, kIfChanged);  // no profile of the keyboard
  rig.keyboard->ClearLog();
  rig.capture->Deliver(std::vector<int16_t>(64, 1000));
  EXPECT_TRUE(rig.keyboard->Log().empty());
}

TEST_F(DriverServiceTest, SliderChangeSendsTheSelectedModesSettings) {
  rig.SysInit();
  rig.keyboard->ClearLog();
  // This page belongs to profile 2 while profile 1 is active, so this first change also selects
  // the profile; the log is cleared to leave the slider's command alone.
  rig.window->profile1.modeSel.Set(3, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  rig.keyboard->ClearLog();
  rig.window->profile1.modeDatArr.Modify(
      [](ProfileModel::ModeDat* d, int) { d[3] = {.brightness = 2, .colorIndex = 6, .speed = 1}; });
  rig.window->profile1.modeDatArr.Notify(0, kIfChanged, kScopeAll);
  DriverRig::Settle();
  // The report puts speed before colour: mode 3, brightness 2, speed 1, colour 6 become 03 02 01
  // 06.
  EXPECT_EQ(Sets(rig.keyboard->Log()), std::vector<std::string>{"07f7030201060000"});
  // The command names no profile: the keyboard applies it to its active one.
  EXPECT_EQ(rig.keyboard->Profile(rig.keyboard->ActiveProfile()).lighting,
            (emulator::Lighting{3, 2, 1, 6}));
}

TEST_F(DriverServiceTest, ModeOutsideTheProfilesListSendsNothing) {
  rig.SysInit();
  rig.keyboard->ClearLog();
  // Modes 2 and 3 are taken on this page in other tests, so 5 shows that the check uses the
  // profile's own list of modes and not just a wide range.
  for (int mode : {5, -1, 100}) rig.window->profile0.modeSel.Set(mode, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  EXPECT_TRUE(rig.keyboard->Log().empty());
}

TEST_F(DriverServiceTest, FactoryResetRestoresEveryModeAndSelection) {
  rig.SysInit();
  rig.window->profile0.modeSel.Set(2, 0, kNotifySelf, kIfChanged);
  rig.window->profile2.modeSel.Set(25, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  rig.window->factoryReset.Notify(0, kForce, kScopeAll);
  DriverRig::Settle();
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    for (ProfileModel* m : {rig.window.get(), &rig.driver->Model()}) {
      EXPECT_EQ(m->Profile(p)->modeSel.At(0), 0);
      // Speed 5 is the factory value, while the model starts with 4, so this can't pass by leaving
      // the settings as they were. Each mode is checked, not just the selected one.
      EXPECT_TRUE(m->Profile(p)->modeDatArr.EqualsAll(
          ProfileModel::ModeDat{.brightness = 7, .colorIndex = 0, .speed = 5},
          ProfileModel::kModeCounts[p]));
    }
  }
  const auto sets = Sets(rig.keyboard->Log());
  EXPECT_NE(std::find(sets.begin(), sets.end(), "07f0aa0000000000"), sets.end());
  EXPECT_EQ(rig.keyboard->State().profiles[0].lighting, (emulator::Lighting{0, 7, 5, 0}));
}

TEST_F(DriverServiceTest, FactoryResetReadsTheProfileAndTablesBackThenSendsTheChangedMode) {
  emulator::ProfileState second;
  second.macroSlots[0].key = 0x04;
  rig.keyboard->SetProfile(2, second);
  rig.keyboard->SetActiveProfile(2);
  rig.SysInit();
  // Profile 2 is active already, so the mode goes out without a selection, and the reset then
  // finds a mode other than 0 to undo.
  rig.window->profile1.modeSel.Set(3, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  ASSERT_EQ(rig.window->profileSel.At(0), 1);
  ASSERT_EQ(rig.window->recordedKeys.At(0), 0x04);

  rig.keyboard->ClearLog();
  rig.window->factoryReset.Notify(0, kForce, kScopeAll);
  DriverRig::Settle();
  const std::vector<std::string> expected = {
      "set 07f0aa0000000000",                          // the reset
      "set 07fd000000000000", "get 07fd010000000000",  // the active profile, now the first
      "set 07fb000000000000", "get 0701000000000000", "get 0700000000000000",
      "get 0700000000000000", "get 0700000000000000",  // both tables, now empty
      // Profile 2's mode was not 0, but the reset left it at mode 0 with the factory settings;
      // a lighting command now would land in profile 1.
  };
  EXPECT_EQ(Lines(rig.keyboard->Log()), expected);
  EXPECT_EQ(rig.window->profileSel.At(0), 0);
  EXPECT_EQ(rig.window->modeGpSel.At(0), 0) << "the selector shows profile 1";
  EXPECT_EQ(rig.window->recordedKeys.At(0), 0) << "the tables read back reach the window";
  EXPECT_EQ(rig.keyboard->ActiveProfile(), 1);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_EQ(rig.keyboard->Profile(p).lighting, (emulator::Lighting{0, 7, 5, 0})) << p;
  }
}

// Counterpart of the case before: profile 1 stays active across the reset, so its change from mode
// 3 to 0 is sent, with brightness 7 and speed 5.
TEST_F(DriverServiceTest, FactoryResetSendsTheActiveProfilesModeWhenItWasNotZero) {
  rig.SysInit();
  rig.window->profile0.modeSel.Set(3, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  rig.keyboard->ClearLog();
  rig.window->factoryReset.Notify(0, kForce, kScopeAll);
  DriverRig::Settle();
  const auto sets = Sets(rig.keyboard->Log());
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back(), "07f7000705000000") << "profile 1, active, as the reset left it";
  EXPECT_EQ(std::count(sets.begin(), sets.end(), std::string("07fc010000000000")), 0);
}

TEST_F(DriverServiceTest, ProfileSelectionSendsZeroToTwoAndIgnoresTheRest) {
  rig.SysInit();
  for (int v : {1, 2, 0}) {  // 0 last: writing the value already held sends nothing
    SCOPED_TRACE(v);
    rig.keyboard->ClearLog();
    rig.window->modeGpSel.Set(v, 0, kNotifySelf, kIfChanged);
    DriverRig::Settle();
    const auto log = rig.keyboard->Log();
    ASSERT_GE(log.size(), 2u);
    // The keyboard's number is one higher: v = 2 gives 07fc03. The five characters, the digit and
    // ten zeros make up the 16 of a report.
    EXPECT_EQ(Hex(log[0].bytes), "07fc0" + std::to_string(v + 1) + "0000000000");
    EXPECT_EQ(Hex(log[1].bytes), "07fb000000000000") << "then the key tables";
    EXPECT_EQ(rig.keyboard->ActiveProfile(), v + 1);
  }
  rig.keyboard->ClearLog();
  rig.window->modeGpSel.Set(3, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  EXPECT_TRUE(rig.keyboard->Log().empty());
}

TEST(DriverServiceTiming, ProfileSelectionPausesBeforeTheKeyTables) {
  DriverRig rig;
  rig.SysInit();
  std::vector<std::vector<int64_t>> runs;
  for (int run = 0; run < testing::kPauseRuns; ++run) {
    rig.keyboard->ClearLog();
    // Alternates between two values, because selecting the profile already chosen would send
    // nothing. The start value is 0, so the first run is a change too.
    rig.window->modeGpSel.Set(run % 2 == 0 ? 1 : 2, 0, kNotifySelf, kIfChanged);
    DriverRig::Settle();
    const auto log = rig.keyboard->Log();
    ASSERT_EQ(Lines(log).front().substr(0, 8), "set 07fc");
    runs.push_back(Times(log));
  }
  testing::ExpectPauses(runs, {50ms, 40ms, 20ms, 120ms, 20ms});
}

// --- One active profile: the window's selector, the pages and the slot writes agree with it --

// What the macro editor's OK does for a macro of one key press (C) assigned to the key.
void AssignOneKeyMacro(DriverRig& rig, int key) {
  // The order matters: key, group and parameters have to be in the model before the transfer is
  // raised, because the write is built from them.
  kit::CoordButtonInfo clicked;
  clicked.id = key;
  rig.window->selKeys.Set(clicked, 0, kNotifySelf, kIfChanged);
  rig.window->recordGroup.Append(RecordGroup(key, Macro, L"Group 1", {{0x06, 1, 0, L"C"}}));
  RecordParam params;
  params.type = Macro;
  // Index of the group appended above. It is 0 only while the list was empty, so a test can use
  // this helper once per rig.
  params.group = 0;
  rig.window->recordParams.Set(params, 0, kPeersOnly, kIfChanged);
  rig.window->recordTransfer.Set(macro::kTransferWrite, 0, kNotifySelf, kForce);
  DriverRig::Settle();
}

TEST_F(DriverServiceTest, TheSelectorShowsTheActiveProfileFromTheConnectionOn) {
  rig.keyboard->SetActiveProfile(3);
  rig.SysInit();
  EXPECT_EQ(rig.window->modeGpSel.At(0), 2);
  EXPECT_EQ(rig.driver->Model().modeGpSel.At(0), 2);
  // The selector is filled from the keyboard's answer, and that must not pass for a choice by the
  // user, which would send 07fc.
  for (const std::string& set : Sets(rig.keyboard->Log())) {
    EXPECT_NE(set.substr(0, 4), "07fc") << "showing the profile selects nothing";
  }
  EXPECT_EQ(rig.keyboard->ActiveProfile(), 3);
}

TEST_F(DriverServiceTest, AMacroLandsInTheSlotsOfTheProfileWhoseTablesWereRead) {
  // Profile 3 is active at connection; profile 1 holds another key's macro in its first slot.
  emulator::ProfileState first;
  first.macroSlots[0].key = 0x05;
  rig.keyboard->SetProfile(1, first);
  rig.keyboard->SetActiveProfile(3);
  rig.SysInit();

  rig.keyboard->ClearLog();
  AssignOneKeyMacro(rig, 0x04);

  // Slot 0 is free in profile 3 but taken in profile 1: a slot chosen from profile 1's table would
  // have put the macro into slot 1.
  EXPECT_EQ(rig.keyboard->Profile(3).macroSlots[0].key, 0x04);
  EXPECT_EQ(rig.keyboard->Profile(3).macroSlots[0].block[0], 3) << "the block names profile 3";
  EXPECT_EQ(rig.keyboard->Profile(1).macroSlots[0], first.macroSlots[0]) << "profile 1 untouched";
  EXPECT_EQ(rig.keyboard->ActiveProfile(), 3);
  for (const std::string& set : Sets(rig.keyboard->Log())) {
    EXPECT_NE(set.substr(0, 4), "07fc") << "the read-back agreed: no recovery";
  }
  EXPECT_EQ(rig.window->recordedKeys.At(0), 0x04);
}

// The selection has to come first because the lighting command names no profile. The tables are
// read in between so that the key marks and later slot writes belong to the profile now active.
TEST_F(DriverServiceTest, ALightingChangeOnAnotherProfilesPageSelectsThatProfileFirst) {
  rig.SysInit();  // profile 1 active
  rig.keyboard->ClearLog();
  rig.window->profile1.modeSel.Set(3, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  const std::vector<std::string> expected = {
      "set 07fc020000000000",                          // profile 2 made active
      "set 07fb000000000000", "get 0702000000000000",  // its tables, which name it
      "get 0700000000000000", "get 0700000000000000", "get 0700000000000000",
      "set 07f7030704000000",  // then the mode, landing in profile 2
  };
  EXPECT_EQ(Lines(rig.keyboard->Log()), expected);
  EXPECT_EQ(rig.keyboard->Profile(2).lighting, (emulator::Lighting{3, 7, 4, 0}));
  EXPECT_EQ(rig.keyboard->Profile(1).lighting, emulator::Lighting{}) << "profile 1 untouched";
  EXPECT_EQ(rig.window->modeGpSel.At(0), 1) << "the selector shows profile 2 active";

  // The profiles agree now: the next change is the lighting command alone.
  rig.keyboard->ClearLog();
  rig.window->profile1.modeDatArr.Modify(
      [](ProfileModel::ModeDat* d, int) { d[3].brightness = 2; });
  rig.window->profile1.modeDatArr.Notify(0, kIfChanged, kScopeAll);
  DriverRig::Settle();
  // The command carries the full settings: the new brightness 2 with the unchanged speed 4 and
  // colour 0.
  EXPECT_EQ(Sets(rig.keyboard->Log()), std::vector<std::string>{"07f7030204000000"});
}

TEST(DriverServiceTiming, ASelectionBeforeALightingChangePausesAsTheSelectorsDoes) {
  DriverRig rig;
  rig.SysInit();
  std::vector<std::vector<int64_t>> runs;
  for (int run = 0; run < testing::kPauseRuns; ++run) {
    rig.keyboard->ClearLog();
    ProfileModel::ProfileGroup& page = run % 2 == 0 ? rig.window->profile1 : rig.window->profile2;
    // An unchanged mode sends nothing, so a page must get a new one at each visit: runs 0 and 1
    // use mode 1, runs 2 and 3 mode 2. More runs need more modes, which must be in both pages'
    // lists.
    page.modeSel.Set(run / 2 + 1, 0, kNotifySelf, kIfChanged);
    DriverRig::Settle();
    const auto log = rig.keyboard->Log();
    ASSERT_EQ(Lines(log).front().substr(0, 8), "set 07fc");
    ASSERT_EQ(Lines(log).back().substr(0, 8), "set 07f7");
    runs.push_back(Times(log));
  }
  // Six gaps for seven reports. The 0 at the end is the lighting command, which follows the last
  // table reply at once.
  testing::ExpectPauses(runs, {50ms, 40ms, 20ms, 120ms, 20ms, 0ms});
}

TEST_F(DriverServiceTest, TheProfileKeyIsNoticedBeforeTheNextWrite) {
  rig.SysInit();  // profile 1 active
  rig.window->profile0.modeSel.Set(2, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  ASSERT_EQ(rig.keyboard->Profile(1).lighting.mode, 2);

  // The user presses the keyboard's own profile key: nothing reaches the host.
  emulator::ProfileState second;
  second.macroSlots[0].key = 0x05;
  rig.keyboard->SetProfile(2, second);
  rig.keyboard->ClearLog();
  // Changes the keyboard alone, leaving the driver with a stale active profile until the next
  // query.
  rig.keyboard->PressProfileKey(2);
  EXPECT_TRUE(rig.keyboard->Log().empty());

  // The window, as the user turns to it, asks; the keyboard's answer is taken with its tables.
  rig.window->modeGpSel.NotifyOthers(kConfirmActiveProfile, kForce);
  DriverRig::Settle();
  EXPECT_EQ(Sets(rig.keyboard->Log()),
            (std::vector<std::string>{"07fd000000000000", "07fb000000000000"}));
  EXPECT_EQ(rig.window->modeGpSel.At(0), 1) << "the selector shows profile 2";
  EXPECT_EQ(rig.window->recordedKeys.At(0), 0x05) << "the key marks are profile 2's";

  // The next change on profile 1's page lands in profile 1, selected again first.
  rig.keyboard->ClearLog();
  // The page still belongs to profile 1, while profile 2 is active, so even a mere speed change
  // needs the selection first.
  rig.window->profile0.modeDatArr.Modify([](ProfileModel::ModeDat* d, int) { d[2].speed = 1; });
  rig.window->profile0.modeDatArr.Notify(0, kIfChanged, kScopeAll);
  DriverRig::Settle();
  const auto sets = Sets(rig.keyboard->Log());
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front(), "07fc010000000000");
  EXPECT_EQ(sets.back(), "07f7020701000000");
  EXPECT_EQ(rig.keyboard->Profile(1).lighting, (emulator::Lighting{2, 7, 1, 0}));
  EXPECT_EQ(rig.keyboard->Profile(2).lighting, emulator::Lighting{}) << "profile 2 untouched";
  EXPECT_EQ(rig.window->modeGpSel.At(0), 0);
}

TEST_F(DriverServiceTest, AMacroAfterTheProfileKeyGoesIntoTheProfileNowActive) {
  emulator::ProfileState second;
  second.macroSlots[0].key = 0x05;  // another key's macro, in profile 2's first slot
  rig.keyboard->SetProfile(2, second);
  rig.SysInit();  // profile 1 active: its tables are empty
  rig.keyboard->PressProfileKey(2);
  rig.window->modeGpSel.NotifyOthers(kConfirmActiveProfile, kForce);
  DriverRig::Settle();

  AssignOneKeyMacro(rig, 0x04);

  EXPECT_EQ(rig.keyboard->Profile(2).macroSlots[0].key, 0x05) << "not overwritten";
  // Only the tables read after the question show slot 0 as taken. With those of profile 1, which
  // are empty, the macro would have replaced key 0x05.
  EXPECT_EQ(rig.keyboard->Profile(2).macroSlots[1].key, 0x04) << "the free slot of profile 2";
  EXPECT_EQ(rig.keyboard->Profile(1).UsedMacroSlots(), 0);
  EXPECT_EQ(rig.keyboard->ActiveProfile(), 2);
}

TEST_F(DriverServiceTest, AskingWhileTheProfilesAgreeCostsOneQuery) {
  rig.SysInit();
  rig.keyboard->ClearLog();
  rig.window->modeGpSel.NotifyOthers(kConfirmActiveProfile, kForce);
  DriverRig::Settle();
  // Same profile as before, so the tables are not read again.
  EXPECT_EQ(Lines(rig.keyboard->Log()),
            (std::vector<std::string>{"set 07fd000000000000", "get 07fd010000000000"}));

  // Not connected: nothing is asked.
  rig.keyboard->Unplug();
  rig.window->sysDeviceChanged.Set(SimPath(1, 7), kDeviceRemoved, kPeersOnly, kForce);
  DriverRig::Settle();
  // Plugged in again without an arrival notice: the keyboard could answer, so the empty log shows
  // that the driver's own state keeps it from asking.
  rig.keyboard->Plug();
  rig.keyboard->ClearLog();
  rig.window->modeGpSel.NotifyOthers(kConfirmActiveProfile, kForce);
  DriverRig::Settle();
  EXPECT_TRUE(rig.keyboard->Log().empty());
}

// No mode changes in the second half; choosing a profile alone has to stop or start the capture,
// according to the mode stored for that profile.
TEST_F(DriverServiceTest, TheMusicFollowsTheProfileMadeActive) {
  rig.keyboard->SetActiveProfile(3);
  rig.SysInit();
  rig.window->profile2.modeSel.Set(25, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  rig.capture->Clear();
  // Profile 1, in mode 0, chosen in the selector: its lighting is no music.
  rig.window->modeGpSel.Set(0, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  ASSERT_FALSE(rig.capture->Events().empty());
  EXPECT_EQ(rig.capture->Events().back().what, "stop");
  // Profile 3 again, still in its music mode.
  rig.window->modeGpSel.Set(2, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  EXPECT_EQ(rig.capture->Events().back().what, "start");
  rig.keyboard->ClearLog();
  rig.capture->Deliver(std::vector<int16_t>(64, 0));
  EXPECT_EQ(Sets(rig.keyboard->Log()).at(0).substr(0, 6), "07f719");
}

// Arrivals and removals as the main window forwards them.
TEST_F(DriverServiceTest, OnlyTheVendorCollectionOpensAndClosesTheDevice) {
  // Unplugged before SysInit() and plugged in again after it, so that the notices, and not the
  // connection sequence at the start, are what opens the device.
  rig.keyboard->Unplug();
  rig.SysInit();
  ASSERT_FALSE(rig.window->hidInserted.At(0));
  rig.keyboard->Plug();
  auto arrive = [&](const std::wstring& path, int param) {
    rig.window->sysDeviceChanged.Set(path, param, kPeersOnly, kForce);
    DriverRig::Settle();
  };
  // Near misses: another interface, other collections of the right interface, and another vendor's
  // path with the right interface and collection. Vendor, product, interface 1 and collection 7
  // must all match.
  for (auto path : {SimPath(0, -1), SimPath(1, 1), SimPath(1, 6),
                    std::wstring(L"\\\\?\\hid#vid_046d&pid_c52b&mi_01&col07#x")}) {
    arrive(path, kDeviceArrived);
    EXPECT_FALSE(rig.window->hidInserted.At(0));
    EXPECT_FALSE(rig.driver->Device().IsOpen());
  }
  arrive(SimPath(1, 7), kDeviceArrived);
  EXPECT_TRUE(rig.window->hidInserted.At(0));
  EXPECT_TRUE(rig.driver->Device().IsOpen());
  EXPECT_EQ(rig.window->keyboardVersion.At(0), 37) << "the connection sequence ran";

  arrive(SimPath(1, 1), kDeviceRemoved);
  arrive(SimPath(0, -1), kDeviceRemoved);
  EXPECT_TRUE(rig.window->hidInserted.At(0)) << "removals of other interfaces change nothing";
  arrive(SimPath(1, 7), kDeviceRemoved);
  EXPECT_FALSE(rig.window->hidInserted.At(0));
  EXPECT_FALSE(rig.driver->Device().IsOpen());
}

TEST_F(DriverServiceTest, MalformedPathsAreIgnored) {
  rig.SysInit();
  // Sent as removals as well as arrivals while connected, so a path that was wrongly matched would
  // close the device. The last one has the right numbers but does not begin as a HID path.
  for (const wchar_t* path : {L"", L"garbage", L"hid#vid_&pid_", L"\\\\?\\usb#vid_1a2c&pid_8b03"}) {
    for (int param : {kDeviceRemoved, kDeviceArrived}) {
      rig.window->sysDeviceChanged.Set(path, param, kPeersOnly, kForce);
    }
  }
  DriverRig::Settle();
  EXPECT_TRUE(rig.window->hidInserted.At(0));
}

TEST_F(DriverServiceTest, AroundTheUpdaterTheDeviceIsReleasedAndReopened) {
  rig.SysInit();
  rig.window->sysDeviceChanged.NotifyOthers(kBeforeUpdate, kForce);
  DriverRig::Settle();
  EXPECT_FALSE(rig.window->hidInserted.At(0));
  EXPECT_FALSE(rig.driver->Device().IsOpen());

  // Changed while the driver has no connection, so the new version can only come from a sequence
  // run again after the update.
  rig.keyboard->SetFirmwareVersion(0x0105);  // the updater did its work
  rig.keyboard->ClearLog();
  rig.window->sysDeviceChanged.NotifyOthers(kAfterUpdate, kForce);
  DriverRig::Settle();
  EXPECT_TRUE(rig.window->hidInserted.At(0));
  EXPECT_EQ(rig.window->keyboardVersion.At(0), 0x0105);
  EXPECT_EQ(Sets(rig.keyboard->Log()).front(), "07f2000000000000");
}

// Another program of ours upgrades the keyboard (it holds the upgrade lock): the driver starts,
// and sees the keyboard come and go, without sending a report, and connects once it has ended.
TEST_F(DriverServiceTest, WhileAnotherProgramUpgradesTheKeyboardNothingIsSentUntilItEnds) {
  std::promise<void> taken;
  std::promise<void> release;
  std::thread updater([&, name = device::UpgradeLockName(rig.transport.get())] {
    platform::NamedLock upgrading(name);
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  rig.SysInit();
  EXPECT_FALSE(rig.window->hidInserted.At(0));
  rig.keyboard->Unplug();
  rig.keyboard->Plug();
  for (DeviceChange change : {kDeviceRemoved, kDeviceArrived}) {
    rig.window->sysDeviceChanged.Set(SimPath(1, 7), change, kPeersOnly, kForce);
  }
  DriverRig::Settle();
  EXPECT_FALSE(rig.window->hidInserted.At(0));
  EXPECT_FALSE(rig.driver->Device().IsOpen());
  EXPECT_TRUE(rig.keyboard->Log().empty()) << "a report during the upgrade";

  rig.keyboard->SetFirmwareVersion(0x010B);  // what the upgrade brought
  release.set_value();
  updater.join();
  ASSERT_TRUE(testing::WaitUntil([&] { return rig.window->keyboardVersion.Get(0) == 0x010B; },
                                 std::chrono::seconds(10)));
  EXPECT_TRUE(rig.window->hidInserted.At(0));
  EXPECT_EQ(Sets(rig.keyboard->Log()).front(), "07f2000000000000") << "the version read first";
}

TEST_F(DriverServiceTest, AfterTheUpdaterWithoutAKeyboardItStaysDisconnected) {
  rig.SysInit();
  rig.window->sysDeviceChanged.NotifyOthers(kBeforeUpdate, kForce);
  rig.keyboard->Unplug();
  rig.window->sysDeviceChanged.NotifyOthers(kAfterUpdate, kForce);
  DriverRig::Settle();
  EXPECT_FALSE(rig.window->hidInserted.At(0));
}

TEST_F(DriverServiceTest, ADeviceThatFailsEveryReportMakesFourAttemptsAndStops) {
  rig.keyboard->FailNextSets(1000);
  rig.keyboard->FailNextGets(1000);
  ::testing::internal::CaptureStderr();
  rig.SysInit();
  // Where the connection stops, one line says why.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kestrava: the keyboard did not tell its firmware version: QueryVersion: SetFeature 07 "
            "f2 00 00 00 00 00 00: set feature: the keyboard stalled the report, 4 attempts\n");
  auto log = rig.keyboard->Log();
  EXPECT_EQ(Sets(log), std::vector<std::string>(4, "07f2000000000000"));
  for (const auto& e : log) EXPECT_FALSE(e.accepted);
  EXPECT_TRUE(rig.window->hidInserted.At(0)) << "the device is open, only its reports fail";
  EXPECT_EQ(rig.window->keyboardVersion.At(0), -1);

  rig.keyboard->ClearLog();
  rig.window->profile0.modeSel.Set(1, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  EXPECT_EQ(Sets(rig.keyboard->Log()), std::vector<std::string>(4, "07f7010704000000"));
}

TEST_F(DriverServiceTest, RemovalDuringTheConnectionSequenceEndsDisconnected) {
  // The keyboard goes away during the first pause; the window forwards the removal.
  std::atomic<bool> pulled{false};
  ScopedSleeper unplugOnFirstPause([&](std::chrono::milliseconds) {
    // The sleeper runs in the middle of the driver's sequence, which has several pauses; exchange
    // lets only the first one unplug. It takes the place of the fixture's sleeper until the test
    // ends.
    if (!pulled.exchange(true)) {
      rig.keyboard->Unplug();
      rig.window->sysDeviceChanged.Set(SimPath(1, 7), kDeviceRemoved, kPeersOnly, kForce);
    }
  });
  rig.SysInit();
  EXPECT_TRUE(pulled);
  EXPECT_FALSE(rig.window->hidInserted.At(0));
  EXPECT_FALSE(rig.driver->Device().IsOpen());
  // The first pause comes after the version's reply, so 37 had already reached the window.
  EXPECT_EQ(rig.window->keyboardVersion.At(0), 37);
}

// A transport whose replies are noise: whatever the keyboard says, nothing breaks.
class NoisyTransport : public platform::HidTransport {
 public:
  explicit NoisyTransport(std::shared_ptr<platform::HidTransport> inner)
      : inner_(std::move(inner)) {}
  std::vector<platform::HidInterface> Enumerate() override { return inner_->Enumerate(); }
  std::unique_ptr<platform::HidConnection> Open(const std::wstring& path,
                                                uint32_t access) override {
    auto c = inner_->Open(path, access);
    // A failed open is passed on as null and not wrapped, so Noisy can rely on c_ being set.
    return c ? std::make_unique<Noisy>(std::move(c)) : nullptr;
  }

 private:
  class Noisy : public platform::HidConnection {
   public:
    explicit Noisy(std::unique_ptr<platform::HidConnection> c) : c_(std::move(c)) {}
    bool GetFeature(uint8_t* report, size_t length) override {
      if (!c_->GetFeature(report, length)) return false;
      // Byte 0 is kept and the rest overwritten from a counter that runs on across replies, so no
      // two in a row are alike. With eight-byte reports the second reply's byte 2 uses counter 8:
      // 0xC3 + 37 * 8 = 491, cut to 235, far outside the profiles 1 to 3.
      for (size_t i = 1; i < length; ++i) report[i] = static_cast<uint8_t>(0xC3 + 37 * (seed_++));
      return true;
    }
    bool SetFeature(const uint8_t* r, size_t n) override { return c_->SetFeature(r, n); }
    bool GetAttributes(platform::HidAttributes& a) override { return c_->GetAttributes(a); }
    bool GetCaps(platform::HidCaps& caps) override { return c_->GetCaps(caps); }
    std::optional<std::wstring> SerialNumber() override { return c_->SerialNumber(); }
    std::optional<std::wstring> Manufacturer() override { return c_->Manufacturer(); }
    std::optional<std::wstring> Product() override { return c_->Product(); }
    long ReadInput(uint8_t* b, size_t n, int t) override { return c_->ReadInput(b, n, t); }
    long WriteOutput(const uint8_t* b, size_t n, int t) override {
      return c_->WriteOutput(b, n, t);
    }

   private:
    std::unique_ptr<platform::HidConnection> c_;
    unsigned seed_ = 0;
  };
  std::shared_ptr<platform::HidTransport> inner_;
};

TEST(DriverServiceNoise, GarbageRepliesAreTakenWithoutHarm) {
  ScopedSleeper fast{[](std::chrono::milliseconds) {}};
  auto keyboard = std::make_shared<Keyboard>();
  DriverRig rig(keyboard,
                std::make_shared<NoisyTransport>(emulator::InProcessSimTransport(keyboard)));
  rig.SysInit();
  EXPECT_TRUE(rig.window->hidInserted.At(0));
  const int profile = rig.window->profileSel.At(0);
  EXPECT_TRUE(profile < 0 || profile > 2)
      << "the noise gives a profile byte the keyboard never sends";
  rig.window->modeGpSel.Set(1, 0, kNotifySelf, kIfChanged);
  DriverRig::Settle();
  EXPECT_FALSE(rig.driver->ReadKeyTablesIntoModel().valid);
}

TEST(DriverServiceSettings, NoSettingsFileMeansNoKeyboardIsEverFound) {
  ScopedSleeper fast{[](std::chrono::milliseconds) {}};
  DriverRig rig(std::make_shared<Keyboard>(), nullptr, "not xml");
  rig.SysInit();
  EXPECT_FALSE(rig.window->hidInserted.At(0));
  // Without settings the driver doesn't know which keyboard to look for, so even the path that
  // opens the device in other tests matches nothing.
  rig.window->sysDeviceChanged.Set(SimPath(1, 7), kDeviceArrived, kPeersOnly, kForce);
  DriverRig::Settle();
  EXPECT_FALSE(rig.window->hidInserted.At(0));
  EXPECT_TRUE(rig.keyboard->Log().empty());
}

// --- Macros: the editor's writes reach the keyboard's slots and the files -------------------

TEST_F(DriverServiceTest, ClosingTheEditorWithOkWritesTheMacroIntoTheKeyboard) {
  rig.SysInit();
  kit::CoordButtonInfo key;
  key.id = 0x04;
  rig.window->selKeys.Set(key, 0, kNotifySelf, kIfChanged);
  rig.window->recordGroup.Append(
      RecordGroup(0x04, Macro, L"Group 1", {{0x05, 1, 0, L"B"}, {0x05, 0, 100, L"B"}}));
  RecordParam params;
  params.type = Macro;
  params.repeat = 2;
  params.group = 0;
  rig.window->recordParams.Set(params, 0, kPeersOnly, kIfChanged);
  rig.window->recordTransfer.Set(macro::kTransferWrite, 0, kNotifySelf, kForce);
  DriverRig::Settle();

  const auto slot = rig.keyboard->Profile(1).macroSlots[0];
  EXPECT_EQ(slot.key, 0x04);
  EXPECT_EQ((std::vector<uint8_t>(slot.block.begin(), slot.block.begin() + 8)),
            (std::vector<uint8_t>{1, 1, 0x04, 2, 0x05, 0x01, 0x05, 0x8A}));
  EXPECT_EQ(rig.window->recordedKeys.At(0), 0x04) << "read back into the window's key marks";

  // Delete from the editor clears the slot again.
  rig.window->recordTransfer.Set(macro::kTransferDelete, 0, kNotifySelf, kForce);
  DriverRig::Settle();
  EXPECT_EQ(rig.keyboard->Profile(1).macroSlots[0].key, 0);
  EXPECT_EQ(rig.window->recordedKeys.At(0), 0);
}

TEST_F(DriverServiceTest, MacroFilesAreSavedOnChangeAndLoadedForTheWindowAtTheNextStart) {
  RecordParam params;
  params.repeat = 3;
  params.mode = FixedDelay;
  // SysInit() is not called: saving depends on changes to the model and not on a connected
  // keyboard.
  rig.window->recordParams.Set(params, 0, kPeersOnly, kIfChanged);
  rig.window->recordGroup.Append(RecordGroup(0x29, SingleKey, L"Esc", {{0x3A, 1, 0, L"F1"}}));
  DriverRig::Settle();
  for (const char* name : {"recordparam.xml", "recordgroup.xml"}) {
    EXPECT_TRUE(std::filesystem::exists(rig.folder.Path() / name)) << name;
  }

  rig.Restart();
  EXPECT_EQ(rig.window->recordParams.At(0), params);
  ASSERT_EQ(rig.window->recordGroup.Size(), 1);
  EXPECT_EQ(rig.window->recordGroup.Item(0).name, L"Esc");
  EXPECT_EQ(rig.window->recordGroup.Item(0).items.Size(), 1);
}

TEST(DriverServiceSettings, MediaKeysAndCombinationsReachTheWindow) {
  ScopedSleeper fast{[](std::chrono::milliseconds) {}};
  DriverRig rig(std::make_shared<Keyboard>(), nullptr,
                std::string(testing::kKeyboardSettings) +
                    R"(<funkey><a name="Mute" code="226" path="p" argm="x"/></funkey>)"
                    R"(<combkey><a name="Copy" code="224:1, 6:2"/></combkey>)");
  ASSERT_EQ(rig.window->functionKey.Size(), 1);
  EXPECT_EQ(rig.window->functionKey.Item(0), (MacroFuncKey{L"Mute", 226, L"p", L"x"}));
  ASSERT_EQ(rig.window->compseKey.Size(), 1);
  EXPECT_EQ(rig.window->compseKey.Item(0), (MacroCombKey{L"Copy", {{0xE0, 1}, {0x06, 2}}}));
}

// Where assigned keys are carried out decides when the keyboard hook is in place: from the
// start for the PC alone, while the keyboard is present for the PC and the keyboard.
TEST(DriverServiceExecutionMode, TheHookFollowsTheExecutionMode) {
  ScopedSleeper fast{[](std::chrono::milliseconds) {}};
  struct Case {
    int mode;
    bool afterStart, afterOtherInterface, afterArrival, afterRemoval;
  };
  const Case cases[] = {
      {kExecuteOnKeyboard, false, false, false, false},
      {kExecuteOnPc, true, true, true, true},
      {kExecuteOnPcAndKeyboard, false, false, true, false},
  };
  auto& hook = macro::KeyboardHook::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The hook is one per process, so one left over from an earlier round would falsify the
    // results.
    ASSERT_FALSE(hook.IsInstalled());
    {
      DriverRig rig;
      rig.window->executionMode.Set(c.mode, 0, kPeersOnly, kIfChanged);
      rig.SysInit();
      EXPECT_EQ(hook.IsInstalled(), c.afterStart);
      auto change = [&](const std::wstring& path, int param) {
        rig.window->sysDeviceChanged.Set(path, param, kPeersOnly, kForce);
        DriverRig::Settle();
      };
      // An arrival that isn't the vendor collection must not bring the hook in; in the third row
      // it comes with the next step only.
      change(SimPath(1, 1), kDeviceArrived);
      EXPECT_EQ(hook.IsInstalled(), c.afterOtherInterface);
      change(SimPath(1, 7), kDeviceArrived);
      EXPECT_EQ(hook.IsInstalled(), c.afterArrival);
      change(SimPath(1, 7), kDeviceRemoved);
      EXPECT_EQ(hook.IsInstalled(), c.afterRemoval);
    }
    EXPECT_FALSE(hook.IsInstalled()) << "the service removes the hook when it goes";
  }
}

// Macro changes still being delivered while the service goes: the save handlers never run on
// members that have gone (the sanitizer builds watch this), and the file holds a whole save.
TEST(DriverServiceShutdown, MacroChangesPostedDuringDestruction) {
  ScopedSleeper fast{[](std::chrono::milliseconds) {}};
  constexpr int kRounds = 10;
  // Bounds the editor thread, so that the list and the file don't grow without limit if the
  // destruction takes long.
  constexpr int kMaxWrites = 400;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    DriverRig rig;
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread editor([&] {
      RecordParam params;
      for (int i = 0; i < kMaxWrites && !stop; ++i) {
        rig.window->recordGroup.Append(RecordGroup(i, Macro, L"group"));
        params.repeat = i;
        rig.window->recordParams.Set(params, 0, kPeersOnly, kIfChanged);
        ++writes;
      }
    });
    const auto file = rig.folder.Path() / macro::kRecordGroupFileName;
    // Waits for the first file, so the driver goes while saves are under way and not before they
    // began.
    const bool saved = testing::WaitUntil([&] { return std::filesystem::exists(file); });
    rig.driver.reset();
    // Set after the reset, so changes can keep coming during the destruction.
    stop = true;
    editor.join();
    DriverRig::Settle();
    // Asserted only now: leaving the test with the thread still joinable would terminate the
    // program.
    ASSERT_TRUE(saved);

    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto groups = macro::ParseRecordGroups(text);
    ASSERT_TRUE(groups.has_value()) << text;
    // writes goes up once per appended group and is final after the join. A file may miss the
    // latest groups but can't hold more than were appended.
    EXPECT_LE(groups->size(), static_cast<size_t>(writes.load()));
  }
}

TEST_F(DriverServiceTest, AMacroFileThatIsADirectoryNeitherStopsTheStartNorIsLost) {
  std::filesystem::create_directory(rig.folder.Path() / macro::kRecordGroupFileName);
  rig.Restart();
  rig.window->recordGroup.Append(RecordGroup(0x29, SingleKey, L"Esc"));
  DriverRig::Settle();
  EXPECT_TRUE(std::filesystem::is_regular_file(rig.folder.Path() / macro::kRecordGroupFileName));
  EXPECT_TRUE(std::filesystem::is_directory(
      testing::NewestKeptCopy(rig.folder.Path() / macro::kRecordGroupFileName)));
}

// What the window's message box was asked to show.
class RecordingMessageBox : public macro::TransferMessageBox {
 public:
  void ShowWarning(const std::wstring& title, const std::wstring& text) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(title + L"|" + text);
  }
  void ShowWarningWithDetail(const std::wstring& title, const std::wstring& text,
                             const std::wstring& detail) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(title + L"|" + text + L"|" + detail);
  }
  std::vector<std::wstring> Shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::wstring> shown_;
};

// A save that fails is told once, with its reason, on standard error and in the window's box;
// again only after a save of that file has worked. The file meanwhile stays as it was.
TEST_F(DriverServiceTest, AFailedMacroSaveIsToldOnceWithItsReason) {
  namespace fs = std::filesystem;
  RecordingMessageBox box;
  rig.messageBox = &box;
  const fs::path groups = rig.folder.Path() / macro::kRecordGroupFileName;
  const fs::path params = rig.folder.Path() / macro::kRecordParamFileName;
  // A link where the files are: read, but never replaced by a plain file nor written through.
  rig.folder.Write("elsewhere.xml", "<record code='4' name='kept'/>");
  const auto link = [&](const fs::path& at) {
    fs::remove(at);
    std::error_code error;
    fs::create_symlink(rig.folder.Path() / "elsewhere.xml", at, error);
    return !error;
  };
  if (!link(groups)) GTEST_SKIP() << "no symbolic links on this system";
  rig.Restart();
  EXPECT_TRUE(box.Shown().empty()) << "the start changes nothing, so nothing fails";

  const auto change = [&](int code) {
    rig.window->recordGroup.Append(RecordGroup(code, SingleKey, L"g"));
    DriverRig::Settle();
  };
  ::testing::internal::CaptureStderr();
  change(0x29);
  change(0x2A);
  link(params);
  RecordParam changed;
  changed.repeat = 3;
  rig.window->recordParams.Set(changed, 0, kPeersOnly, kIfChanged);
  DriverRig::Settle();
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(box.Shown().size(), 1u) << "one box while either file fails";
  const std::wstring shown = box.Shown()[0];
  EXPECT_EQ(shown.rfind(
                std::wstring(macro::kWarningTitle) + L"|" + macro::kMacroSaveFailedText + L"|", 0),
            0u);
  EXPECT_NE(shown.find(groups.wstring()), std::wstring::npos);
  EXPECT_NE(shown.find(L"symbolic link"), std::wstring::npos);
  // One line per file on standard error, each with the file and the reason.
  EXPECT_NE(told.find(groups.string()), std::string::npos) << told;
  EXPECT_NE(told.find(params.string()), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;
  EXPECT_TRUE(fs::is_symlink(groups));

  // Mended: the next change is saved; a later failure is told again.
  fs::remove(groups);
  fs::remove(params);
  change(0x2B);
  changed.repeat = 4;
  rig.window->recordParams.Set(changed, 0, kPeersOnly, kIfChanged);
  DriverRig::Settle();
  EXPECT_TRUE(fs::is_regular_file(groups));
  EXPECT_TRUE(fs::is_regular_file(params));
  link(groups);
  ::testing::internal::CaptureStderr();
  change(0x2C);
  const std::string toldAgain = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(box.Shown().size(), 2u);
  EXPECT_NE(toldAgain.find(groups.string()), std::string::npos) << toldAgain;
  rig.messageBox = nullptr;
  rig.Restart();  // the box goes before the service that used it
}

TEST_F(DriverServiceTest, RecordingInstallsTheHookOnlyWhileItRuns) {
  auto& hook = macro::KeyboardHook::Instance();
  ASSERT_FALSE(hook.IsInstalled());
  // No SysInit() here, so recording needs no keyboard connection. With the rig's starting
  // execution mode the hook is out before and after.
  rig.window->startRecord.Set(true, 0, kPeersOnly, kIfChanged);
  DriverRig::Settle();
  EXPECT_TRUE(hook.IsInstalled());
  rig.window->startRecord.Set(false, 0, kPeersOnly, kIfChanged);
  DriverRig::Settle();
  EXPECT_FALSE(hook.IsInstalled());
}

TEST_F(DriverServiceTest, AssignedKeysArePlayedOnThePcAndShutdownCutsALongDelayShort) {
  rig.SysInit();
  ASSERT_TRUE(rig.window->hidInserted.At(0));
  // A macro on A that types B and then waits the longest delay before releasing it.
  std::vector<RecordGroup> groups{
      RecordGroup(0x04, AssignType::Macro, L"m",
                  {{0x05, 1, static_cast<int>(macro::kLongestPlaybackDelay.count()), L"B"},
                   {0x05, 0, 0, L"B"}})};
  rig.window->recordGroup.SetArray(&groups, 1, 0, false, false);
  DriverRig::Settle();

  platform::KeyEvent releaseOfA;
  releaseOfA.message = platform::kKeyUp;
  releaseOfA.virtualKey = 0x41;
  EXPECT_TRUE(macro::KeyboardHook::Instance().Dispatch(releaseOfA)) << "the key is swallowed";
  ASSERT_TRUE(rig.injection->WaitForCount(1)) << "the playback worker did not wake for the key";

  // The program closes while the worker waits out the delay.
  auto closed = std::async(std::launch::async, [&] { rig.driver.reset(); });
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "shutdown waited for the delay";
  closed.wait();
  EXPECT_EQ(rig.injection->Take(), (std::vector<testing::Sent>{{0x42, false, false}}));
}

}  // namespace
}  // namespace kestrava::driver
