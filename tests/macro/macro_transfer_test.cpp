// Transfers into the in-process emulated keyboard: the reports asserted from its log, the slots
// from its state, the pauses from a recording sleeper, and recovery from the property it pokes.
#include "macro/macro_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/profile_model.h"
#include "device/hid_device.h"
#include "device/keyboard_protocol.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "tests/macro/macro_test_support.h"

namespace kestrava::macro {
namespace {

using device::FeatureReport;
using std::chrono::milliseconds;
using testing::Settle;

// The expected bytes read as a unit in bits 5 and 6 and a count from 1 to 31 in the low five bits,
// the units being 10, 50, 100 and 1000 ms. A delay moves to the next unit at 31 times the current
// one: 309 gives 31 tens (0x1F), while 310 gives 6 fifties (0x20 | 6 = 0x26). Counts stop at 31,
// so 31000 and anything longer stay at 0x7F, and a delay of 0 still counts as one.
TEST(MacroDelayTest, EncodesTheClosestUnitAndCount) {
  struct Case {
    int delay;
    uint8_t bits;
  };
  const Case cases[] = {
      {0, 0x01},     {7, 0x01},       {17, 0x02},   {100, 0x0A},  {309, 0x1F},  {310, 0x26},
      {1549, 0x3F},  {1550, 0x50},    {3099, 0x5F}, {3100, 0x63}, {5000, 0x65}, {30500, 0x7F},
      {31000, 0x7F}, {1 << 30, 0x7F}, {-1, 0x01},  // -1 + 1 wraps to 0: the shortest delay
      {-2, 0x7F},                                  // other negatives count as very long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    EXPECT_EQ(EncodeDelay(c.delay), c.bits);
    // A press carries the bare delay byte and a release the same byte with the top bit set, so a
    // delay of 100 gives 0x0A for the press and 0x8A for the release.
    EXPECT_EQ(EventAttribute(1, c.delay), c.bits);
    EXPECT_EQ(EventAttribute(0, c.delay), 0x80 | c.bits);
  }
}

// Slots are counted from 0 here and a stored 0 marks a free one. In the first line slot 0 is free,
// yet key 5 gets index 3 because it is already there; taking the free slot first would leave the
// key in two slots.
TEST(MacroSlotTest, TheKeysOwnSlotElseTheFirstFreeElseFull) {
  EXPECT_EQ(FindSlot({0, 4, 0, 5}, 5), std::optional<size_t>(3));
  EXPECT_EQ(FindSlot({7, 4, 0, 0}, 5), std::optional<size_t>(2));
  EXPECT_EQ(FindSlot({7, 4}, 5), std::nullopt);
}

// Stands in for the warning window and keeps what would have been shown. The two lists grow
// together, so shown[i] and details[i] belong to the same warning.
class RecordingMessageBox : public TransferMessageBox {
 public:
  void ShowWarning(const std::wstring& title, const std::wstring& text) override {
    shown.push_back(title + L"|" + text);
    // An empty detail is stored for the plain warning too, which keeps the indexes of the two
    // lists aligned.
    details.emplace_back();
  }
  void ShowWarningWithDetail(const std::wstring& title, const std::wstring& text,
                             const std::wstring& detail) override {
    shown.push_back(title + L"|" + text);
    details.push_back(detail);
  }
  std::vector<std::wstring> shown;
  std::vector<std::wstring> details;
};

// Runs the transfer against an emulated keyboard with key 0x04 selected. A write picks its slot
// from the tables in the model, so a test that changes the keyboard's slots directly has to bring
// the model up to date through Sync() before it transfers.
class MacroTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.Open(0x1A2C, {0x8B03}, 1, 7));
    SetKey(0x04);
    Sync();
  }
  void TearDown() override { Settle(); }

  // What the driver service's read does: the tables into "recorded.keys" and "single.keys".
  device::KeyTables ReadBack() {
    // The properties hold ints, so the slot keys are copied into an int vector before they are
    // stored.
    auto store = [](ShapeType<int>& property, const device::SlotKeys& keys) {
      std::vector<int> values(keys.begin(), keys.end());
      property.SetArray(values.data(), static_cast<int>(values.size()), 0, kNotifySelf, kIfChanged);
    };
    device::KeyTableHooks hooks;
    hooks.onMacroKeys = [&](const device::SlotKeys& k) { store(model_.recordedKeys, k); };
    hooks.onSingleKeys = [&](const device::SlotKeys& k) { store(model_.singleKeys, k); };
    return device::ReadKeyTables(device_, hooks);
  }
  // The model learns the keyboard's tables; log and pauses start afresh.
  void Sync() {
    // The read itself sends a report and pauses, so the log and the sleeper are cleared after it
    // and not before; otherwise its traffic would show up in the next expectation.
    ReadBack();
    keyboard_->ClearLog();
    sleeper_.Clear();
  }

  void SetKey(int key) {
    kit::CoordButtonInfo info;
    info.id = key;
    model_.selKeys.Set(info, 0, kPeersOnly, kIfChanged);
  }
  void SetParams(const RecordParam& p) { model_.recordParams.Set(p, 0, kPeersOnly, kIfChanged); }
  void SetGroups(const std::vector<RecordGroup>& groups) {
    model_.recordGroup.SetArray(&groups, 1, 0, kPeersOnly, kIfChanged);
  }
  // Fresh slots holding these keys from slot 1 on; the model reads them.
  void FillSlots(int profile, std::vector<uint8_t> macroKeys, std::vector<uint8_t> singleKeys) {
    emulator::ProfileState state;
    // Bounded by the tables too, which also keeps GCC 12 from a false -Wstringop-overflow at -O3.
    for (size_t i = 0; i < macroKeys.size() && i < state.macroSlots.size(); ++i) {
      state.macroSlots[i].key = macroKeys[i];
    }
    for (size_t i = 0; i < singleKeys.size() && i < state.singleKeySlots.size(); ++i) {
      state.singleKeySlots[i].key = singleKeys[i];
    }
    keyboard_->SetProfile(profile, state);
    Sync();
  }
  // Consecutive keys, used to fill a table: Keys(0x04, 12) gives 0x04 to 0x0F and Keys(0x10, 12)
  // gives 0x10 to 0x1B, so neither range contains 0x30, the key the full-table test selects.
  static std::vector<uint8_t> Keys(uint8_t first, size_t count) {
    std::vector<uint8_t> keys(count);
    for (size_t i = 0; i < count; ++i) keys[i] = static_cast<uint8_t>(first + i);
    return keys;
  }

  // Keeps just the reports sent to the keyboard, in the order they were sent. The replies fetched
  // during a read of the tables are left out, so a read appears here as its single request,
  // kReadTables.
  std::vector<FeatureReport> Sets() {
    std::vector<FeatureReport> sets;
    for (const emulator::ReportLogEntry& e : keyboard_->Log()) {
      if (e.direction == emulator::ReportDirection::kSet) sets.push_back(e.bytes);
    }
    return sets;
  }
  // The counter is raised from a callback, so Settle() comes before the load. Tests compare the
  // running total since the fixture was built, not a count per transfer.
  int Recoveries() {
    Settle();
    return recoveries_.load();
  }

  static const FeatureReport kReadTables;
  // The pauses of a read of the key tables.
  static std::vector<milliseconds> ReadPauses() {
    return {milliseconds(20),  milliseconds(20), milliseconds(20),
            milliseconds(100), milliseconds(20), milliseconds(20)};
  }
  // One pause of 20 ms for each of the 28 reports that carry a macro block.
  static std::vector<milliseconds> BlockPauses() {
    return std::vector<milliseconds>(28, milliseconds(20));
  }
  // The first list is taken by value and extended, so calls can be nested to spell out a sequence
  // of phases, as in block, extra pause, read.
  static std::vector<milliseconds> Join(std::vector<milliseconds> a,
                                        const std::vector<milliseconds>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // Declaration order matters from here on: transfer_ is built from model_, device_ and box_, and
  // its callbacks reach the keyboard, the model and the counter through this, so it comes last and
  // is destroyed first.
  std::shared_ptr<emulator::Keyboard> keyboard_ = std::make_shared<emulator::Keyboard>();
  device::HidDevice device_{device::kConfigAttempts, emulator::InProcessSimTransport(keyboard_)};
  ProfileModel model_{true};
  RecordingMessageBox box_;
  testing::RecordingSleeper sleeper_;
  std::atomic<int> recoveries_{0};
  MacroTransfer transfer_{model_, device_, box_, [this] { return ReadBack(); },
                          [this] { ++recoveries_; }};
};

// The request that starts a read of the key tables. It is the last report sent in the write and
// delete tests, so finding it alone in Sets() means that no slot was touched.
const FeatureReport MacroTransferTest::kReadTables{7, 0xFB, 0, 0, 0, 0, 0, 0};

TEST_F(MacroTransferTest, AMacroGoesOutAsOneBlockInTwentyEightReports) {
  // Three events with delays that fall in different units, so the attribute bytes below cover a
  // press, a release and a long delay in one block.
  SetGroups({RecordGroup(0, 0, L"Group 1",
                         {{0x04, 1, 0, L"A"}, {0x04, 0, 100, L"A"}, {0x05, 1, 5000, L"B"}})});
  RecordParam p;
  p.repeat = 2;
  SetParams(p);

  EXPECT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kConfirmed);

  device::MacroBlock expected{};
  // Profile 1, slot 1, key 0x04, repeat 2, then a code and an attribute for each event. The
  // release after 100 ms is 0x80 | 0x0A = 0x8A, and the press of 0x05 with 5000 ms is 0x65, five
  // units of 1000 ms. The rest of the block stays zero.
  const uint8_t head[] = {0x01, 0x01, 0x04, 0x02, 0x04, 0x01, 0x04, 0x8A, 0x05, 0x65};
  std::copy(std::begin(head), std::end(head), expected.begin());
  const std::vector<FeatureReport> sets = Sets();
  // The 28 pieces of the block and the read request. This is an ASSERT because the lines below
  // index up to sets[28].
  ASSERT_EQ(sets.size(), 29u);
  for (size_t k = 0; k < 28; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(sets[k], device::MacroBlockReport(expected, k));
  }
  // The first piece alone carries the command byte 0xF1; the second already has 0x00 in that
  // place, so the pieces have to arrive in order.
  EXPECT_EQ(sets[0][1], 0xF1);
  EXPECT_EQ(sets[1][1], 0x00);
  EXPECT_EQ(sets[28], kReadTables);
  EXPECT_EQ(keyboard_->Profile(1).macroSlots[0].block, expected);
  // A recorded macro has one more pause of 20 ms between its block and the read-back, which a
  // function key's block does not have.
  EXPECT_EQ(sleeper_.Pauses(), Join(Join(BlockPauses(), {milliseconds(20)}), ReadPauses()));
  EXPECT_EQ(testing::ValuesOf(model_.recordedKeys)[0], 0x04);
  EXPECT_EQ(Recoveries(), 0);
  EXPECT_TRUE(box_.shown.empty());
}

TEST_F(MacroTransferTest, AMacroSendsAtMostEightyEvents) {
  std::vector<RecordItem> events;
  // Codes, states and delays all vary with i, so a shifted or swapped event would be noticed.
  // Event 10, for example, is a press of 0x0E with 100 ms and must be found as 0x0E at byte 24 and
  // 0x0A at byte 25.
  for (int i = 0; i < 100; ++i) events.push_back({0x04 + i % 20, i % 2 == 0 ? 1 : 0, 10 * i, L""});
  SetGroups({RecordGroup(0, 0, L"long", events)});
  SetParams(RecordParam{});

  EXPECT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kConfirmed);
  const auto block = keyboard_->Profile(1).macroSlots[0].block;
  for (size_t i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(block[4 + 2 * i], events[i].code);
    EXPECT_EQ(block[5 + 2 * i], EventAttribute(events[i].state, events[i].delay));
  }
  // Event 79 ends at byte 163, so bytes 164 to 167 are where events 80 and 81 would go. They must
  // stay zero although the group has 20 more events.
  EXPECT_EQ(block[164], 0);
  EXPECT_EQ(block[165], 0);
  EXPECT_EQ(block[166], 0);
  EXPECT_EQ(block[167], 0);
}

TEST_F(MacroTransferTest, SingleAndMediaKeysGoToSingleKeySlots) {
  std::vector<MacroFuncKey> media{{L"Mute", 0x1E9, L"", L""}, {L"Calc", 10001, L"", L""}};
  model_.functionKey.SetArray(&media, 1, 0, kPeersOnly, kIfChanged);
  // Slot 1 belongs to another key, so the first assignment has to land in slot 2.
  FillSlots(1, {}, {0x29});

  RecordParam p;
  p.type = AssignType::SingleKey;
  p.skcode = 0x105;  // the low byte goes out
  SetParams(p);
  EXPECT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kConfirmed);
  // The bytes after the command are the profile, the slot, the key, a 1, the target and another 1.
  // The code 0x105 goes out as 0x05.
  EXPECT_EQ(Sets(), (std::vector<FeatureReport>{{7, 0xFA, 1, 2, 0x04, 1, 0x05, 1}, kReadTables}));
  EXPECT_EQ(sleeper_.Pauses(), Join({milliseconds(20)}, ReadPauses()));
  EXPECT_EQ(testing::ValuesOf(model_.singleKeys)[1], 0x04);

  // The model is not synced by hand here: the read-back of the first transfer has already stored
  // key 0x04 in slot 2, which is why key 0x05 gets slot 3 next. The pauses are not cleared, so
  // they are not compared again.
  keyboard_->ClearLog();
  SetKey(0x05);
  p.type = AssignType::MediaKey;
  // An index into the media list, not a code. Entry 0 holds 0x1E9, of which the low byte 0xE9 is
  // sent.
  p.media = 0;
  SetParams(p);
  EXPECT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kConfirmed);
  EXPECT_EQ(Sets(), (std::vector<FeatureReport>{{7, 0xFA, 1, 3, 0x05, 1, 0xE9, 1}, kReadTables}));
  EXPECT_EQ(keyboard_->Profile(1).singleKeySlots[2].target, 0xE9);
  EXPECT_EQ(Recoveries(), 0);
}

TEST_F(MacroTransferTest, AFunctionKeyPressesEveryKeyThenReleasesThem) {
  std::vector<MacroCombKey> combinations{{L"Copy", {{0xE0, 5}, {0x06, 0}}}};
  model_.compseKey.SetArray(&combinations, 1, 0, kPeersOnly, kIfChanged);
  // The model counts profiles from 0 and the keyboard from 1, so index 2 and active profile 3 mean
  // the same one. It shows up as the 0x03 that opens the block.
  model_.modeGpSel.Set(2, 0, kPeersOnly, kIfChanged);
  keyboard_->SetActiveProfile(3);
  RecordParam p;
  p.type = AssignType::FunctionKey;
  p.repeat = 9;  // not used: a combination plays once
  SetParams(p);

  EXPECT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kConfirmed);
  device::MacroBlock expected{};
  // Both keys go down before either is released: 0xE0 and 0x06 with 0x01, then the same two in the
  // same order with 0x81, the release bit plus the shortest delay.
  const uint8_t head[] = {0x03, 0x01, 0x04, 0x01, 0xE0, 0x01, 0x06, 0x01, 0xE0, 0x81, 0x06, 0x81};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(keyboard_->Profile(3).macroSlots[0].block, expected);
  EXPECT_EQ(sleeper_.Pauses(), Join(BlockPauses(), ReadPauses())) << "no pause after the block";
  EXPECT_EQ(Recoveries(), 0);
}

// The block has 28 pieces of 6 bytes, 168 in all, and 4 of them are the head. A key needs 2 bytes
// for its press and 2 for its release, so 164 / 4 = 41 keys fit. The list is cut to 41 before the
// releases are laid out; filling up with presses first would leave keys held down.
TEST_F(MacroTransferTest, ALongCombinationKeepsAPressAndReleaseForEachKeySent) {
  MacroCombKey combination{L"long", {}};
  for (int i = 0; i < 50; ++i) combination.pairs.emplace_back(0x04 + i, 0);
  const device::MacroBlock block = BuildCombinationBlock(1, 1, 0x04, combination);
  for (size_t i = 0; i < 41; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(block[4 + 2 * i], 0x04 + i);
    EXPECT_EQ(block[5 + 2 * i], 0x01);
    // Releases start after the 41 presses, at byte 4 + 2 * 41 = 86, and the last one takes bytes
    // 166 and 167, the end of the block.
    EXPECT_EQ(block[4 + 2 * (41 + i)], 0x04 + i);
    EXPECT_EQ(block[5 + 2 * (41 + i)], 0x81);
  }
}

// The two tables fill up independently: macros and function keys need a macro slot, single and
// media keys a single-key slot. The last case shows that a full single-key table does not hold up
// a macro.
TEST_F(MacroTransferTest, AFullTableShowsItsWarningAndSendsNothing) {
  struct Case {
    const char* name;
    int type;
    bool macroFull;
    const wchar_t* message;  // null: the write goes through
  };
  // The texts differ by a final full stop between the two kinds of slot. The comparison is exact,
  // so the difference has to be kept.
  const Case cases[] = {
      {"macro", AssignType::Macro, true,
       L"Warning|Insufficient space, please delete the record button first"},
      {"function key", AssignType::FunctionKey, true,
       L"Warning|Insufficient space, please delete the record button first"},
      {"single key", AssignType::SingleKey, false,
       L"Warning|Insufficient space, please delete the record button first."},
      {"media key", AssignType::MediaKey, false,
       L"Warning|Insufficient space, please delete the record button first."},
      {"macro with the single-key slots full", AssignType::Macro, false, nullptr},
  };
  std::vector<MacroFuncKey> media{{L"Mute", 0xE9, L"", L""}};
  model_.functionKey.SetArray(&media, 1, 0, kPeersOnly, kIfChanged);
  std::vector<MacroCombKey> combinations{{L"Copy", {{0xE0, 0}, {0x06, 0}}}};
  model_.compseKey.SetArray(&combinations, 1, 0, kPeersOnly, kIfChanged);
  SetGroups({RecordGroup(0, 0, L"g", {{0x04, 1, 0, L"A"}})});
  SetKey(0x30);  // holds no slot

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twelve keys leave no free slot in the table under test, while the other table is emptied.
    // The call also clears the log and the pauses, which the checks below rely on.
    FillSlots(1, c.macroFull ? Keys(0x04, 12) : std::vector<uint8_t>{},
              c.macroFull ? std::vector<uint8_t>{} : Keys(0x10, 12));
    box_.shown.clear();
    RecordParam p;
    p.type = c.type;
    SetParams(p);
    const TransferOutcome outcome = transfer_.TransferAssignment(kTransferWrite);
    if (c.message) {
      EXPECT_EQ(outcome, TransferOutcome::kTableFull);
      EXPECT_EQ(box_.shown, std::vector<std::wstring>{c.message});
      // A full table ends the transfer before any traffic: not even the read-back is sent, unlike
      // a write that finds nothing to send.
      EXPECT_TRUE(keyboard_->Log().empty());
      EXPECT_TRUE(sleeper_.Pauses().empty());
    } else {
      EXPECT_EQ(outcome, TransferOutcome::kConfirmed);
      EXPECT_TRUE(box_.shown.empty());
      EXPECT_EQ(keyboard_->Profile(1).macroSlots[0].key, 0x30);
    }
  }
  EXPECT_EQ(Recoveries(), 0);
}

// Each list in the model has one entry, so index 1 is just past its end. Such a write must leave
// the slots alone and still read the tables. The function key is the exception in the outcome: its
// change counts as expected although nothing was sent, so the read-back does not find it and
// recovers.
TEST_F(MacroTransferTest, WritesThatHaveNothingToSendOnlyReadBack) {
  struct Case {
    const char* name;
    RecordParam params;
    int profileIndex;
    int recoveries;  // a recorded change that did not happen makes the read-back recover
  };
  auto params = [](int type, int group, int media = 0, int function = 0) {
    RecordParam p;
    p.type = type;
    p.group = group;
    p.media = media;
    p.function = function;
    return p;
  };
  const Case cases[] = {
      {"no group selected", params(AssignType::Macro, -1), 0, 0},
      {"a group beyond the list", params(AssignType::Macro, 1), 0, 0},
      {"an unknown type", params(4, 0), 0, 0},
      {"a negative type", params(-1, 0), 0, 0},
      {"a media key beyond the list", params(AssignType::MediaKey, 0, 1), 0, 0},
      {"a negative media key", params(AssignType::MediaKey, 0, -1), 0, 0},
      {"a single key without a profile", params(AssignType::SingleKey, 0), -1, 0},
      {"a function key beyond the list", params(AssignType::FunctionKey, 0, 0, 1), 0, 1},
  };
  std::vector<MacroFuncKey> media{{L"Mute", 0xE9, L"", L""}};
  model_.functionKey.SetArray(&media, 1, 0, kPeersOnly, kIfChanged);
  std::vector<MacroCombKey> combinations{{L"Copy", {{0xE0, 0}}}};
  model_.compseKey.SetArray(&combinations, 1, 0, kPeersOnly, kIfChanged);
  SetGroups({RecordGroup(0, 0, L"g", {{0x04, 1, 0, L"A"}})});

  int recoveries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard_->ClearLog();
    // Set anew for each case, so the -1 of the single-key case does not carry over to the one
    // after it.
    model_.modeGpSel.Set(c.profileIndex, 0, kPeersOnly, kIfChanged);
    SetParams(c.params);
    transfer_.TransferAssignment(kTransferWrite);
    EXPECT_EQ(Sets(), std::vector<FeatureReport>{kReadTables});
    // Recoveries() is a running total, so the expectation is added up in the same way.
    recoveries += c.recoveries;
    EXPECT_EQ(Recoveries(), recoveries);
  }
  // Compares the complete state, so a stray write to any slot in any of the cases would fail here.
  EXPECT_EQ(keyboard_->Profile(1), emulator::ProfileState{});
}

// The key's own slot is rewritten and the count of used slots stays: that is the change the
// read-back must find, or every such write would be told to the user as refused.
TEST_F(MacroTransferTest, ReplacingAKeysSlotRewritesItAndIsConfirmed) {
  SetGroups({RecordGroup(0, 0, L"g", {{0x05, 1, 0, L"B"}})});
  SetParams(RecordParam{});
  // Must succeed before the rest means anything: the second write is a replacement only if slot 1
  // already holds key 0x04.
  ASSERT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kConfirmed);

  SetGroups({RecordGroup(0, 0, L"g", {{0x06, 1, 0, L"C"}})});
  EXPECT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kConfirmed);
  EXPECT_EQ(keyboard_->Profile(1).macroSlots[0].block[4], 0x06) << "the same slot, rewritten";
  EXPECT_EQ(keyboard_->Profile(1).UsedMacroSlots(), 1);
  EXPECT_EQ(Recoveries(), 0);
  EXPECT_TRUE(box_.shown.empty());
}

// A write the keyboard refuses is told to the user once the tables read back: translated text,
// the reason under it; the tables read back stay what the keyboard holds.
TEST_F(MacroTransferTest, ARefusedWriteIsToldWithItsReasonAndTheTablesStayTheKeyboards) {
  const std::wstring refused = std::wstring(kWarningTitle) + L"|" + kAssignmentRefusedText;
  struct Case {
    const char* name;
    int type;
    // The sign selects how the failure is set up: a positive value fails that many reports
    // starting with the next one, a negative value fails its absolute number after some have gone
    // through.
    int failingSets;
    std::wstring reasonStart;  // the detail line begins so
  };
  const Case cases[] = {
      {"a macro whose block header is refused", AssignType::Macro, 20,
       L"assignment of macro slot 2 of profile 1, key 0x04: WriteMacroBlock: 1 of 28 reports "
       L"not taken, the last: report 1 of 28, 4 calls: SetFeature 07 f1 01 02 04 01 05 01"},
      {"a macro whose last piece is refused", AssignType::Macro, -16,
       L"assignment of macro slot 2 of profile 1, key 0x04: WriteMacroBlock: 1 of 28 reports "
       L"not taken, the last: report 28 of 28"},
      {"a single key refused", AssignType::SingleKey, 4,
       L"assignment of single-key slot 2 of profile 1, key 0x04: AssignSingleKey: SetFeature "
       L"07 fa 01 02 04 01 05 01"},
      {"the read-back request refused", AssignType::SingleKey, -4,
       L"assignment of single-key slot 2 of profile 1, key 0x04: ReadKeyTables request: "
       L"SetFeature 07 fb"},
  };
  SetGroups({RecordGroup(0, 0, L"g", {{0x05, 1, 0, L"B"}})});
  int recoveries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One slot is taken in each table, so the refused write aims at slot 2, the slot named in the
    // expected reasons. This has to come before the failures are armed, because it reads the
    // tables and would use some of them up.
    FillSlots(1, {0x29}, {0x2A});
    box_.shown.clear();
    box_.details.clear();
    RecordParam p;
    p.type = c.type;
    p.skcode = 0x05;
    SetParams(p);
    if (c.failingSets > 0) {
      keyboard_->FailNextSets(c.failingSets);
    } else {
      // Fails the reports from that one on: the last piece of a block is the 28th report, the
      // read-back request the one after the single key's.
      const int before = c.type == AssignType::Macro ? 27 : 1;
      keyboard_->FailSetsAfter(before, -c.failingSets);
    }
    EXPECT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kRecovered);
    EXPECT_EQ(Recoveries(), ++recoveries);
    ASSERT_EQ(box_.shown, std::vector<std::wstring>{refused});
    // Only the beginning is compared, since the cause reported by the keyboard follows it and is
    // looked for separately. The whole text is printed when the check fails.
    EXPECT_EQ(box_.details[0].substr(0, c.reasonStart.size()), c.reasonStart) << box_.details[0];
    EXPECT_NE(box_.details[0].find(L"the keyboard stalled the report"), std::wstring::npos)
        << box_.details[0];
    // The marks' lists: what the keyboard holds, read back or, when the read failed, as before.
    EXPECT_EQ(model_.recordedKeys.Get(0), 0x29);
    EXPECT_EQ(model_.recordedKeys.Get(1), 0);
    EXPECT_EQ(model_.singleKeys.Get(0), 0x2A);
    EXPECT_EQ(model_.singleKeys.Get(1), 0);
  }
}

// A delete looks in the macro slots first. The first case has key 0x04 in both tables and clears
// macro slot 3 alone; the single-key slot stays until another delete. A key without a slot sends
// no clearing report, but the tables are read and the outcome is still confirmed.
TEST_F(MacroTransferTest, DeleteClearsTheKeysSlot) {
  struct Case {
    const char* name;
    std::vector<uint8_t> macroKeys;
    std::vector<uint8_t> singleKeys;
    std::vector<FeatureReport> sets;
    std::vector<milliseconds> pauses;
  };
  const Case cases[] = {
      {"from the macro slots",
       {0x29, 0x2A, 0x04},
       {0x04},
       {{7, 0xF3, 1, 3, 0x04, 0, 0, 0}, kReadTables},
       Join({milliseconds(100)}, ReadPauses())},
      {"from the single-key slots",
       {0x29},
       {0x29, 0x04},
       {{7, 0xFA, 1, 2, 0, 1, 0, 1}, kReadTables},
       Join({milliseconds(20)}, ReadPauses())},
      {"a key without a slot", {0x29}, {0x2A}, {kReadTables}, ReadPauses()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillSlots(1, c.macroKeys, c.singleKeys);
    const emulator::ProfileState before = keyboard_->Profile(1);
    EXPECT_EQ(transfer_.TransferAssignment(kTransferDelete), TransferOutcome::kConfirmed);
    EXPECT_EQ(Sets(), c.sets);
    EXPECT_EQ(sleeper_.Pauses(), c.pauses);
    // Counts key 0x04 over both tables. The first case goes from 2 to 1, the second from 1 to 0
    // and the third stays at 0.
    auto slotsOfKey = [](const emulator::ProfileState& state) {
      const auto macro = state.MacroKeys();
      const auto single = state.SingleKeys();
      return std::count(macro.begin(), macro.end(), 0x04) +
             std::count(single.begin(), single.end(), 0x04);
    };
    // The read request is in every list, so more than one report means that a clearing report went
    // out as well.
    const bool sends = c.sets.size() > 1;
    EXPECT_EQ(slotsOfKey(keyboard_->Profile(1)), slotsOfKey(before) - (sends ? 1 : 0))
        << "only one slot of the key is cleared";
  }
  EXPECT_EQ(Recoveries(), 0);
}

TEST_F(MacroTransferTest, CancelAndUnknownCommandsDoNothing) {
  // A number that is no known command is treated like a cancel: the transfer returns before the
  // read-back, so neither reports nor pauses are recorded.
  for (int command : {static_cast<int>(kTransferCancel), 3, -1}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(transfer_.TransferAssignment(command), TransferOutcome::kIgnored);
  }
  EXPECT_TRUE(keyboard_->Log().empty());
  EXPECT_TRUE(sleeper_.Pauses().empty());
  EXPECT_EQ(Recoveries(), 0);
}

// The failures hit reads alone, so the block reaches the keyboard but cannot be confirmed.
// kRecovered therefore does not mean that the slot is unchanged.
TEST_F(MacroTransferTest, AFailingReadBackRecovers) {
  SetGroups({RecordGroup(0, 0, L"g", {{0x05, 1, 0, L"B"}})});
  SetParams(RecordParam{});
  keyboard_->FailNextGets(1000);  // every reply read fails: profile 0, empty tables
  EXPECT_EQ(transfer_.TransferAssignment(kTransferWrite), TransferOutcome::kRecovered);
  EXPECT_EQ(Recoveries(), 1);
  EXPECT_EQ(keyboard_->Profile(1).macroSlots[0].key, 0x04) << "the write itself went through";
}

TEST_F(MacroTransferTest, TheHandlerTakesItsFirstValue) {
  SetGroups({RecordGroup(0, 0, L"g", {{0x05, 1, 0, L"B"}})});
  SetParams(RecordParam{});
  const int cancel = kTransferCancel;
  transfer_.OnRecordTransfer(-1, &cancel, 1, 0);
  // With a count of 0 the pointer is null, so the handler has to check for a value before it reads
  // one.
  transfer_.OnRecordTransfer(-1, nullptr, 0, 0);
  EXPECT_TRUE(keyboard_->Log().empty());
  const int write = kTransferWrite;
  transfer_.OnRecordTransfer(-1, &write, 1, 7);
  EXPECT_EQ(keyboard_->Profile(1).macroSlots[0].key, 0x04);
}

}  // namespace
}  // namespace kestrava::macro
