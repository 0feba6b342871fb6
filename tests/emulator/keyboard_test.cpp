// The firmware side of the keyboard model: replies, key tables, slots, lighting, factory reset,
// faults and the report log.

#include "emulator/keyboard.h"

#include <gtest/gtest.h>

#include "tests/emulator/keyboard_host.h"

namespace kestrava::emulator {
namespace {

using testing::KeyboardHost;
using testing::Report;

// kb must stay declared before host, whose initializer uses it: members are initialized in
// declaration order.
class KeyboardTest : public ::testing::Test {
 protected:
  std::shared_ptr<Keyboard> kb = std::make_shared<Keyboard>();
  KeyboardHost host{kb};
};

// Builds a block with profile, slot, key and repeat in bytes 0 to 3 and the events from byte 4.
// Profile and slot count from 1 and are not checked here, so tests can also build blocks for slots
// that do not exist.
std::array<uint8_t, kMacroBlockLength> Block(uint8_t profile, uint8_t slot, uint8_t key) {
  std::array<uint8_t, kMacroBlockLength> b{};
  b[0] = profile;
  b[1] = slot;
  b[2] = key;
  b[3] = 2;  // repeat
  // press A 10 ms, release A 100 ms, press B 5 s: distinct bytes down to the last piece
  const uint8_t events[] = {0x04, 0x01, 0x04, 0x8A, 0x05, 0x65};
  std::copy(std::begin(events), std::end(events), b.begin() + 4);
  // SendMacroBlock puts bytes 6k to 6k + 5 into piece k, so piece 27 carries 162 to 167. Without
  // nonzero bytes here, losing that piece's content would not show in a comparison.
  b[166] = 0x06;
  b[167] = 0x81;
  return b;
}

TEST_F(KeyboardTest, RepliesFollowTheirRequest) {
  ASSERT_TRUE(host.Set({7, 0xF2}));
  // The version comes high byte first: 0x0025 gives 0x00, 0x25. Elements left out of a Report are
  // zero, so the comparison covers all 8 bytes.
  EXPECT_EQ(host.Get(), (Report{7, 0x00, 0x25}));
  // Nothing pending: the cleared buffer.
  EXPECT_EQ(host.Get(), (Report{7}));

  kb->SetActiveProfile(3);
  ASSERT_TRUE(host.Set({7, 0xFD}));
  // This reply repeats the command byte before the value, while the version reply starts with the
  // value at once.
  EXPECT_EQ(host.Get(), (Report{7, 0xFD, 3}));

  kb->SetFirmwareVersion(0x0102);
  ASSERT_TRUE(host.Set({7, 0xF2}));
  EXPECT_EQ(host.Get(), (Report{7, 0x01, 0x02}));
}

// Each table has 14 bytes, sent 7 per reply. Table A starts with the profile, so slot n sits at
// index n: slot 12 is index 12, which is byte 12 - 7 + 1 = 6 of the second reply. Table B has no
// profile byte, so slot 3 sits at index 2 and the count at index 12.
TEST_F(KeyboardTest, KeyTablesComeAsTwoRepliesEachThenNothing) {
  ProfileState p2;
  p2.macroSlots[0].key = 0x04;
  p2.macroSlots[11].key = 0x2C;
  p2.singleKeySlots[2] = {0x1E, 0xE9};
  kb->SetProfile(2, p2);
  kb->SetActiveProfile(2);

  ASSERT_TRUE(host.Set({7, 0xFB}));
  EXPECT_EQ(host.Get(), (Report{7, 2, 0x04, 0, 0, 0, 0, 0}));  // A 0..6
  EXPECT_EQ(host.Get(), (Report{7, 0, 0, 0, 0, 0, 0x2C, 2}));  // A 7..13: slot 12, count
  EXPECT_EQ(host.Get(), (Report{7, 0, 0, 0x1E, 0, 0, 0, 0}));  // B 0..6
  EXPECT_EQ(host.Get(), (Report{7, 0, 0, 0, 0, 0, 1, 0}));     // B 7..13: count, unused
  EXPECT_EQ(host.Get(), (Report{7}));
}

TEST_F(KeyboardTest, ANewCommandDropsTheRestOfTheStream) {
  ASSERT_TRUE(host.Set({7, 0xFB}));
  ASSERT_TRUE(host.Get());
  // Three of the four table replies are still unread here. The version must come next, and after
  // it the cleared buffer, not the remaining tables.
  ASSERT_TRUE(host.Set({7, 0xF2}));
  EXPECT_EQ(host.Get(), (Report{7, 0x00, 0x25}));
  EXPECT_EQ(host.Get(), (Report{7}));
}

TEST_F(KeyboardTest, MacroBlockOf28ReportsIsStoredInItsSlot) {
  const auto block = Block(2, 5, 0x04);
  EXPECT_EQ(host.SendMacroBlock(block), 28);

  const ProfileState p2 = kb->Profile(2);
  // Slots count from 1 in reports and from 0 in the array, so slot 5 is macroSlots[4].
  EXPECT_EQ(p2.macroSlots[4].key, 0x04);
  EXPECT_EQ(p2.macroSlots[4].block, block);
  EXPECT_EQ(p2.UsedMacroSlots(), 1);
  // Profile 1 is the active one and stays untouched.
  EXPECT_EQ(kb->Profile(1), ProfileState{});

  // The key tables describe the active profile, so profile 2 has to be selected before its slot
  // can be read back.
  kb->SetActiveProfile(2);
  const auto tables = host.ReadKeyTables();
  ASSERT_TRUE(tables);
  EXPECT_EQ((*tables)[0], 2);
  EXPECT_EQ((*tables)[5], 0x04);  // slot 5
  // Index 13 closes table A and holds the number of used macro slots.
  EXPECT_EQ((*tables)[13], 1);
}

// A block counts only once all 28 pieces have arrived. Each case stops early and sends a different
// next report: the table query, the first piece of a block for slot 2, or the version query. The
// slot must stay empty and the loss be counted once.
TEST_F(KeyboardTest, IncompleteMacroBlockIsDropped) {
  struct Case {
    const char* name;
    size_t pieces;
    Report next;
  } cases[] = {
      {"a piece lost, then the read-back", 27, {7, 0xFB}},
      {"broken off by another block", 10, {7, 0xF1, 1, 2, 0x05, 1, 0, 0}},
      {"broken off by a query", 1, {7, 0xF2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new keyboard for each case starts the dropped count at 0, so the expected value is 1 every
    // time.
    auto fresh = std::make_shared<Keyboard>();
    KeyboardHost h(fresh);
    h.SendMacroBlock(Block(1, 1, 0x04), c.pieces);
    ASSERT_TRUE(h.Set(c.next));
    EXPECT_EQ(fresh->Profile(1).macroSlots[0], MacroSlot{});
    EXPECT_EQ(fresh->State().droppedMacroBlocks, 1);
  }
}

TEST_F(KeyboardTest, MacroBlockForNoSuchSlotChangesNothing) {
  // Each pair is just outside the range on one side: profiles run from 1 to 3 and slots from 1 to
  // 12.
  for (auto [profile, slot] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 13}}) {
    SCOPED_TRACE(::testing::Message() << "profile " << profile << " slot " << slot);
    host.SendMacroBlock(Block(static_cast<uint8_t>(profile), static_cast<uint8_t>(slot), 0x04));
  }
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(kb->Profile(p), ProfileState{});
  // Counted per block, not per report: 4 blocks are 112 reports but 4 ignored commands.
  EXPECT_EQ(kb->State().ignoredCommands, 4);
}

// The cases share one keyboard and depend on their order: the clear removes what the first case
// assigned, which leaves profile 1 with no used slot and profile 3 with one. Clearing is the same
// command with key and target 0, while bytes 5 and 7 stay 1.
TEST_F(KeyboardTest, SingleKeyAssignAndClear) {
  struct Case {
    const char* name;
    Report report;
    int profile;
    int slot;
    SingleKeySlot expected;
  } cases[] = {
      {"assign", {7, 0xFA, 1, 3, 0x1E, 1, 0x05, 1}, 1, 3, {0x1E, 0x05}},
      {"assign in another profile", {7, 0xFA, 3, 12, 0x2C, 1, 0xE9, 1}, 3, 12, {0x2C, 0xE9}},
      {"clear", {7, 0xFA, 1, 3, 0, 1, 0, 1}, 1, 3, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(host.Set(c.report));
    EXPECT_EQ(kb->Profile(c.profile).singleKeySlots[c.slot - 1], c.expected);
  }
  EXPECT_EQ(kb->Profile(1).UsedSingleKeySlots(), 0);
  EXPECT_EQ(kb->Profile(3).UsedSingleKeySlots(), 1);
  EXPECT_EQ(kb->State().ignoredCommands, 0);
}

TEST_F(KeyboardTest, MalformedSingleKeyAssignmentIsIgnored) {
  // Every report differs in one byte from {7, 0xFA, 1, 3, 0x1E, 1, 0x05, 1}, which the test above
  // shows to be valid, so each rejection has a single cause.
  const Report reports[] = {
      {7, 0xFA, 0, 3, 0x1E, 1, 0x05, 1},   // profile 0
      {7, 0xFA, 4, 3, 0x1E, 1, 0x05, 1},   // profile 4
      {7, 0xFA, 1, 0, 0x1E, 1, 0x05, 1},   // slot 0
      {7, 0xFA, 1, 13, 0x1E, 1, 0x05, 1},  // slot 13
      {7, 0xFA, 1, 3, 0x1E, 0, 0x05, 1},   // byte 5 not 1
      {7, 0xFA, 1, 3, 0x1E, 1, 0x05, 0},   // byte 7 not 1
  };
  for (const Report& r : reports) {
    SCOPED_TRACE(::testing::PrintToString(r));
    EXPECT_TRUE(host.Set(r));  // the firmware acknowledges, then does nothing
  }
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(kb->Profile(p), ProfileState{});
  EXPECT_EQ(kb->State().ignoredCommands, 6);
}

TEST_F(KeyboardTest, DeleteClearsTheSlotOnlyForItsKey) {
  host.SendMacroBlock(Block(1, 2, 0x04));
  ASSERT_EQ(kb->Profile(1).macroSlots[1].key, 0x04);

  // The two mismatches come before the real delete, while the slot is still filled and a wrong
  // deletion would show.
  ASSERT_TRUE(host.Set({7, 0xF3, 1, 2, 0x05}));  // another key
  EXPECT_EQ(kb->Profile(1).macroSlots[1].key, 0x04);
  ASSERT_TRUE(host.Set({7, 0xF3, 2, 2, 0x04}));  // another profile
  EXPECT_EQ(kb->Profile(1).macroSlots[1].key, 0x04);

  ASSERT_TRUE(host.Set({7, 0xF3, 1, 2, 0x04}));
  EXPECT_EQ(kb->Profile(1).macroSlots[1], MacroSlot{});
  const auto tables = host.ReadKeyTables();
  ASSERT_TRUE(tables);
  // Index 2 is slot 2 of table A and index 13 its count; both must drop to 0, so the host sees the
  // deletion too.
  EXPECT_EQ((*tables)[2], 0);
  EXPECT_EQ((*tables)[13], 0);
}

TEST_F(KeyboardTest, LightingGoesToTheActiveProfile) {
  ASSERT_TRUE(host.Set({7, 0xFC, 2}));
  // The lighting report has no profile byte: mode, brightness, speed and colour go to the profile
  // selected just before.
  ASSERT_TRUE(host.Set({7, 0xF7, 3, 4, 2, 1}));
  EXPECT_EQ(kb->Profile(2).lighting, (Lighting{3, 4, 2, 1}));
  EXPECT_EQ(kb->Profile(1).lighting, Lighting{});

  // Mode 14 does not exist in profile 2 (modes 0 to 13).
  ASSERT_TRUE(host.Set({7, 0xF7, 14, 4, 2, 1}));
  EXPECT_EQ(kb->Profile(2).lighting, (Lighting{3, 4, 2, 1}));

  // Profile 4 does not exist: the selection stays.
  ASSERT_TRUE(host.Set({7, 0xFC, 4}));
  EXPECT_EQ(kb->ActiveProfile(), 2);
}

TEST_F(KeyboardTest, MusicFramesAreCountedWithTheirLevelAndColour) {
  for (uint8_t level : {1, 5, 3}) {
    ASSERT_TRUE(host.Set({7, 0xF7, 4, level, 0, 6}));  // profile 1's music mode is 4
  }
  const ProfileState p1 = kb->Profile(1);
  // Three frames were sent with colour 6 and levels 1, 5, 3. The stored level is the last one, 3,
  // not the highest.
  EXPECT_EQ(p1.music, (MusicFrame{3, 6, 3}));
  EXPECT_EQ(p1.lighting.mode, 4);

  ASSERT_TRUE(host.Set({7, 0xF7, 2, 7, 5, 0}));  // an ordinary mode is no music frame
  EXPECT_EQ(kb->Profile(1).music.count, 3u);
}

// The changes are spread over the profiles: a macro and lighting in 3, a single key in 2. A reset
// that handled only the active profile would leave the single key behind.
TEST_F(KeyboardTest, FactoryResetNeedsItsKeyAndRestoresDefaults) {
  host.SendMacroBlock(Block(3, 1, 0x04));
  ASSERT_TRUE(host.Set({7, 0xFA, 2, 1, 0x1E, 1, 0x05, 1}));
  ASSERT_TRUE(host.Set({7, 0xFC, 3}));
  ASSERT_TRUE(host.Set({7, 0xF7, 1, 2, 3, 4}));

  // Any state still differing from the defaults shows that the wrong second byte did nothing; the
  // active profile serves as the sign.
  ASSERT_TRUE(host.Set({7, 0xF0, 0x55}));
  EXPECT_EQ(kb->ActiveProfile(), 3);

  ASSERT_TRUE(host.Set({7, 0xF0, 0xAA}));
  const KeyboardState s = kb->State();
  EXPECT_EQ(s.activeProfile, 1);
  for (const ProfileState& p : s.profiles) {
    EXPECT_EQ(p, ProfileState{});
    // Spells the default lighting out in numbers, because the comparison with ProfileState{} would
    // also pass if the defaults themselves changed.
    EXPECT_EQ(p.lighting, (Lighting{0, 7, 5, 0}));
  }
  EXPECT_EQ(s.firmwareVersion, 0x0025);
  ASSERT_TRUE(host.Set({7, 0xFD}));
  EXPECT_EQ(host.Get(), (Report{7, 0xFD, 1}));
}

TEST_F(KeyboardTest, FailedReportsAreLoggedAndHaveNoEffect) {
  kb->FailNextSets(2);
  EXPECT_FALSE(host.Set({7, 0xFC, 2}));
  EXPECT_FALSE(host.Set({7, 0xFC, 2}));
  EXPECT_EQ(kb->ActiveProfile(), 1);
  EXPECT_TRUE(host.Set({7, 0xFC, 2}));
  EXPECT_EQ(kb->ActiveProfile(), 2);

  // A failed read consumes no reply.
  ASSERT_TRUE(host.Set({7, 0xF2}));
  kb->FailNextGets(1);
  EXPECT_FALSE(host.Get());
  EXPECT_EQ(host.Get(), (Report{7, 0x00, 0x25}));

  const auto log = kb->Log();
  // The calls in order are two failed sets, two accepted sets, one failed get and one good get.
  // The loop below indexes arrays of exactly 6, so a different size must stop the test here.
  ASSERT_EQ(log.size(), 6u);
  const bool accepted[] = {false, false, true, true, false, true};
  const ReportDirection dirs[] = {ReportDirection::kSet, ReportDirection::kSet,
                                  ReportDirection::kSet, ReportDirection::kSet,
                                  ReportDirection::kGet, ReportDirection::kGet};
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].accepted, accepted[i]);
    EXPECT_EQ(log[i].direction, dirs[i]);
    if (i) {
      // Equal times are allowed, since two reports can fall into the same microsecond.
      EXPECT_GE(log[i].micros, log[i - 1].micros);
    }
  }
  EXPECT_EQ(log[0].bytes, (Report{7, 0xFC, 2}));
  EXPECT_EQ(log[4].bytes, (Report{7}));              // a failed get logs the buffer as given
  EXPECT_EQ(log[5].bytes, (Report{7, 0x00, 0x25}));  // a get logs what it returned
}

// KeyboardHost uses the numbers 1 and 7 with 8 bytes. Each call here changes the numbers or the
// length and is turned away before the log, unlike a report refused by the device itself, which is
// logged as not accepted.
TEST_F(KeyboardTest, ReportsThatNeverReachTheDeviceFailUnlogged) {
  Report r{7, 0xF2};
  EXPECT_FALSE(kb->SetFeature(host.generation(), 1, 6, r.data(), 8));  // no feature report
  EXPECT_FALSE(kb->SetFeature(host.generation(), 0, 0, r.data(), 8));
  EXPECT_FALSE(kb->SetFeature(host.generation(), 1, 7, r.data(), 7));  // wrong length
  EXPECT_FALSE(kb->GetFeature(host.generation(), 1, 1, r.data(), 8));
  EXPECT_TRUE(kb->Log().empty());

  // A foreign report id does reach the device, which stalls it.
  EXPECT_FALSE(host.Set({6, 0xF2}));
  ASSERT_EQ(kb->Log().size(), 1u);
  EXPECT_FALSE(kb->Log()[0].accepted);
}

TEST_F(KeyboardTest, UnplugKillsOpenHandlesForGood) {
  ASSERT_TRUE(host.Set({7, 0xF2}));
  kb->Unplug();
  EXPECT_FALSE(kb->IsPlugged());
  EXPECT_FALSE(host.Get());
  EXPECT_FALSE(host.Set({7, 0xFC, 2}));
  EXPECT_FALSE(kb->OpenHandle());

  kb->Plug();
  // Plugging in again does not renew the number that host stored from OpenHandle; Reopen has to
  // fetch a new one.
  EXPECT_FALSE(host.Set({7, 0xFC, 2}));  // the old handle stays dead
  ASSERT_TRUE(host.Reopen());
  EXPECT_TRUE(host.Set({7, 0xFC, 2}));
  // The reply pending at the unplug is gone; settings survive the power cycle.
  EXPECT_EQ(host.Get(), (Report{7}));
  EXPECT_EQ(kb->ActiveProfile(), 2);
  // The three are the first version request, the profile change after Reopen and the final get.
  // The three calls on the dead handle are missing.
  EXPECT_EQ(kb->Log().size(), 3u);  // only the reports of live handles
}

TEST_F(KeyboardTest, LatencyDelaysEveryReport) {
  kb->SetLatency(std::chrono::milliseconds(3));
  const int64_t before = Keyboard::NowMicros();
  ASSERT_TRUE(host.Set({7, 0xF2}));
  ASSERT_TRUE(host.Get());
  const auto log = kb->Log();
  ASSERT_EQ(log.size(), 2u);
  // The time in the log is taken after the delay: 3 ms is 3000 microseconds past the start. Only
  // lower bounds are checked, as scheduling can add any amount.
  EXPECT_GE(log[0].micros - before, 3000);
  EXPECT_GE(log[1].micros - log[0].micros, 3000);
}

// The JSON prints numbers in decimal, so key 0x1E is 30 and version 0x0025 is 37. Slot 2 is the
// second entry of its array. The block is a hex string in byte order: 01 01 04 02 are profile,
// slot, key and repeat, and 04 01 04 begin the events.
TEST_F(KeyboardTest, StateJsonShowsSlotsAndLighting) {
  ASSERT_TRUE(host.Set({7, 0xFA, 1, 2, 0x1E, 1, 0x05, 1}));
  ASSERT_TRUE(host.Set({7, 0xF7, 1, 3, 2, 6}));
  host.SendMacroBlock(Block(1, 1, 0x04));
  const std::string json = kb->StateJson();
  EXPECT_NE(json.find("\"firmwareVersion\": 37"), std::string::npos) << json;
  EXPECT_NE(json.find("\"singleKeys\": [0, 30, 0,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"singleTargets\": [0, 5, 0,"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"mode\": 1, \"brightness\": 3, \"speed\": 2, \"color\": 6}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"slot\": 1, \"key\": 4, \"block\": \"01010402040104"), std::string::npos)
      << json;
  // One single-key report, one lighting report and 28 macro pieces make 30; StateJson itself adds
  // no entry.
  EXPECT_NE(json.find("\"logEntries\": 30"), std::string::npos) << json;
}

}  // namespace
}  // namespace kestrava::emulator
