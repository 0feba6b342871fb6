// The report protocol over a scripted transport: the bytes of every command, the order of the
// multi-report exchanges, and the pauses recorded through the sleeper.
#include "device/keyboard_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/pause.h"
#include "platform/named_lock.h"
#include "tests/device/fake_hid_transport.h"
#include "tests/support/wait_until.h"

namespace kestrava::device {
namespace {

using std::chrono::milliseconds;
using testing::FakeHidTransport;
using testing::LogEntry;

// Calls the protocol functions on a fake transport and compares its log with the bytes, attempts
// and pauses expected. ProtocolTest opens device_ on one path, and its sleeper writes pauses into
// the same log as the reports, so a single list shows how the two interleave. A test first scripts
// failures or replies, then makes the call, then reads Trace(), Sent() or the call counters. The
// lock tests instead let a second thread contend for the lock that device_ names.
const std::wstring kPath = L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#8&2&0&0006#{guid}";

// Each byte becomes two upper-case digits, high half first. The space goes in front of all bytes
// but the first, so no trailing space upsets the comparisons.
std::string Hex(const FeatureReport& report) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : report) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

class ProtocolTest : public ::testing::Test {
 protected:
  // The path has to be known to the transport before it can be opened. A failed ASSERT here keeps
  // the test body from running on a closed device.
  void SetUp() override {
    transport_->Add(kPath);
    ASSERT_TRUE(device_.Open(kPath, kDefaultAccessMode));
  }

  // What reached the transport, as text: "set 07 F0 ...", "get 07 ...", "pause 20".
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    for (const LogEntry& entry : transport_->Log()) {
      switch (entry.kind) {
        case LogEntry::Kind::kSet:
          lines.push_back("set " + Hex(entry.report));
          break;
        case LogEntry::Kind::kGet:
          lines.push_back("get " + Hex(entry.report));
          break;
        case LogEntry::Kind::kPause:
          lines.push_back("pause " + std::to_string(entry.pause.count()));
          break;
      }
    }
    return lines;
  }

  std::shared_ptr<FakeHidTransport> transport_ = std::make_shared<FakeHidTransport>();
  HidDevice device_{kConfigAttempts, transport_};
  // Last member, so it goes first: the process-wide sleeper is put back before the device and the
  // transport it records into are released.
  ScopedSleeper sleeper_{transport_->RecordingSleeper()};
};

TEST_F(ProtocolTest, SingleCommandsSendTheirBytesThenPause) {
  struct Case {
    const char* what;
    std::function<bool(HidDevice&)> send;
    std::vector<std::string> trace;
  };
  // Arguments follow from byte 2 in order, though some commands put fixed bytes between them: a
  // music frame of 13, 4, 6 becomes 0D 04 00 06. The program counts profiles from 0 and the
  // keyboard from 1, hence 03 for profile 2.
  const Case cases[] = {
      {"factory reset",
       [](HidDevice& d) { return FactoryReset(d); },
       {"set 07 F0 AA 00 00 00 00 00"}},
      {"select the program's profile 2",
       [](HidDevice& d) { return SelectProfile(d, KeyboardProfile(2)); },
       {"set 07 FC 03 00 00 00 00 00", "pause 50"}},
      {"lighting mode",
       [](HidDevice& d) { return SetLightingMode(d, 25, 7, 5, 3); },
       {"set 07 F7 19 07 05 03 00 00"}},
      {"music frame",
       [](HidDevice& d) { return SendMusicFrame(d, 13, 4, 6); },
       {"set 07 F7 0D 04 00 06 00 00", "pause 20"}},
      {"delete macro key",
       [](HidDevice& d) { return DeleteMacroKey(d, 1, 12, 0x04); },
       {"set 07 F3 01 0C 04 00 00 00", "pause 100"}},
      {"assign single key",
       [](HidDevice& d) { return AssignSingleKey(d, 3, 2, 0x3A, 0xE9); },
       {"set 07 FA 03 02 3A 01 E9 01", "pause 20"}},
      {"clear single key",
       [](HidDevice& d) { return ClearSingleKey(d, 2, 12); },
       {"set 07 FA 02 0C 00 01 00 01", "pause 20"}},
      {"restart to loader",
       [](HidDevice& d) { return RestartToLoader(d); },
       {"set 07 EE DD 00 00 00 00 00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    transport_->ClearLog();
    EXPECT_TRUE(c.send(device_));
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(ProtocolTest, SingleCommandsKeepTheirPauseWhenTheReportIsLost) {
  // Four failures use up every attempt the device makes for one report, so the log holds four set
  // lines and then the pause, five in all. The keyboard gets its 100 ms even when the caller is
  // told of a failure.
  transport_->FailNextSets(4);
  EXPECT_FALSE(DeleteMacroKey(device_, 1, 1, 0x04));
  const std::vector<std::string> trace = Trace();
  ASSERT_EQ(trace.size(), 5u);
  EXPECT_EQ(trace.back(), "pause 100");
}

TEST_F(ProtocolTest, QueriesExchangeWithoutPauseAndDecodeTheReply) {
  // The version sits in reply bytes 1 and 2, high byte first.
  transport_->QueueReply({0x01, 0x02});
  EXPECT_EQ(QueryVersion(device_), std::optional<uint16_t>(0x0102));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"set 07 F2 00 00 00 00 00 00",
                                               "get 07 01 02 00 00 00 00 00"}));

  struct Case {
    uint8_t byte;
    int profile;
  };
  // The keyboard's byte is lowered by one, and 0 is taken as the first profile as well, so 0 and 1
  // both give 0. The query sets no upper limit: 5 gives 4.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{5, 4}}) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    transport_->ClearLog();
    transport_->QueueReply({0xFD, c.byte});
    EXPECT_EQ(QueryProfile(device_), std::optional<int>(c.profile));
    EXPECT_EQ(Trace().front(), "set 07 FD 00 00 00 00 00 00");
  }
}

TEST_F(ProtocolTest, AFailedRequestIsNotFollowedByARead) {
  transport_->FailNextSets(4);
  EXPECT_FALSE(QueryVersion(device_).has_value());
  EXPECT_EQ(transport_->GetCalls(), 0);

  transport_->FailNextGets(4);
  EXPECT_FALSE(QueryProfile(device_).has_value());
  EXPECT_EQ(transport_->GetCalls(), 4);
}

// Every sending function, as another program's code would call it.
struct Sender {
  const char* what;
  // Returns void so that functions with different results, such as bool, a count or KeyTables, fit
  // one list; the lock tests judge by the log alone.
  std::function<void(HidDevice&)> send;
};

// Both lock tests walk this list, so a new sending function is covered by them only once it has a
// row here. The static local keeps the returned reference valid.
const std::vector<Sender>& EverySender() {
  static const std::vector<Sender> senders = {
      {"query version", [](HidDevice& d) { QueryVersion(d); }},
      {"query profile", [](HidDevice& d) { QueryProfile(d); }},
      {"factory reset", [](HidDevice& d) { FactoryReset(d); }},
      {"select profile", [](HidDevice& d) { SelectProfile(d, KeyboardProfile(1)); }},
      {"lighting mode", [](HidDevice& d) { SetLightingMode(d, 1, 2, 3, 4); }},
      {"music frame", [](HidDevice& d) { SendMusicFrame(d, 4, 5, 6); }},
      {"delete macro key", [](HidDevice& d) { DeleteMacroKey(d, 1, 1, 0x04); }},
      {"assign single key", [](HidDevice& d) { AssignSingleKey(d, 1, 1, 0x04, 0x05); }},
      {"clear single key", [](HidDevice& d) { ClearSingleKey(d, 1, 1); }},
      {"macro block", [](HidDevice& d) { WriteMacroBlock(d, MacroBlock{}); }},
      {"key tables", [](HidDevice& d) { ReadKeyTables(d); }},
      {"restart to loader", [](HidDevice& d) { RestartToLoader(d); }},
      {"loader data",
       [](HidDevice& d) {
         const uint8_t bytes[] = {1, 2, 3};
         SendLoaderData(d, bytes);
       }},
  };
  return senders;
}

// Another program in the middle of an exchange (here a thread holding the exchange lock): no
// report of ours reaches the keyboard until it is done.
TEST_F(ProtocolTest, NothingIsSentWhileAnotherExchangeIsInProgress) {
  for (const Sender& s : EverySender()) {
    SCOPED_TRACE(s.what);
    transport_->ClearLog();
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread other([&] {
      platform::NamedLock exchange(device_.ExchangeLockName());
      holding = true;
      kestrava::testing::WaitUntil([&] { return release.load(); });
    });
    ASSERT_TRUE(kestrava::testing::WaitUntil([&] { return holding.load(); }));
    // The send has to run on its own thread, because it blocks until the lock is free and this
    // thread is the one that sets release.
    std::thread caller([&] { s.send(device_); });
    std::this_thread::sleep_for(milliseconds(30));  // room to send, were the lock not taken
    EXPECT_TRUE(transport_->Log().empty());
    release = true;
    other.join();
    caller.join();
    EXPECT_FALSE(transport_->Log().empty());
  }
}

// A command, its replies and its pauses are one exchange: whoever asks for the exchange lock
// once the first report is out gets it only after the last of them.
TEST_F(ProtocolTest, EveryExchangeHoldsTheLockFromItsFirstReportToItsLastPause) {
  for (const Sender& s : EverySender()) {
    SCOPED_TRACE(s.what);
    transport_->ClearLog();
    std::thread other;
    std::atomic<size_t> entriesSeenByOther{0};
    bool first = true;
    // Runs inside the first transport call of the exchange and delays it, so the rival has time to
    // queue up. The rival notes the log length as soon as it gets in. Selecting a profile logs a
    // report and a pause, so it must read 2; a 1 would mean that the lock was released before the
    // pause.
    transport_->SetCallHook([&] {
      if (!first) return;
      first = false;
      other = std::thread([&] {
        platform::NamedLock exchange(device_.ExchangeLockName());
        entriesSeenByOther = transport_->Log().size();
      });
      std::this_thread::sleep_for(milliseconds(30));  // room to get in, were the lock not held
    });
    s.send(device_);
    const size_t entries = transport_->Log().size();
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_EQ(entriesSeenByOther.load(), entries);
  }
  // The hook holds references to variables of the last round, which no longer exist, so it must be
  // gone before anything calls the transport again.
  transport_->SetCallHook(nullptr);
}

class ReadKeyTablesTest : public ProtocolTest {
 protected:
  // Table A: profile 2, macro keys 0x04..0x0F, 5 in use; table B: single keys, 3 in use.
  void QueueTables(uint8_t badSingleKey = 0x1E) {
    // A reply carries seven table bytes after the leading 07, so a table takes two. In table A
    // byte 0 is the profile, 1 to 12 the keys and 13 the count; in table B 0 to 11 are the keys
    // and 12 the count.
    transport_->QueueReply({0x02, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09});
    transport_->QueueReply({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x05});
    transport_->QueueReply({badSingleKey, 0x00, 0xE0, 0x80, 0x91, 0xF9, 0x65});
    transport_->QueueReply({0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00});
  }
};

TEST_F(ReadKeyTablesTest, ReadsBothTablesAfterOneRequestWithTheirPauses) {
  QueueTables();
  std::vector<std::string> hookCalls;
  KeyTableHooks hooks;
  hooks.onMacroKeys = [&](const SlotKeys& keys) {
    EXPECT_EQ(keys,
              (SlotKeys{0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));
    // The trace length serves as a time stamp: 6 means after the second reply of table A (set, two
    // pauses, get, pause, get) and before the 100 ms pause.
    hookCalls.push_back("macro keys after " + std::to_string(Trace().size()));
  };
  hooks.onSingleKeys = [&](const SlotKeys& keys) {
    EXPECT_EQ(keys, (SlotKeys{0x1E, 0x00, 0xE0, 0x80, 0x91, 0xF9, 0x65, 0, 0, 0, 0, 0}));
    hookCalls.push_back("single keys after " + std::to_string(Trace().size()));
  };

  const KeyTables tables = ReadKeyTables(device_, hooks);

  const std::vector<std::string> expected = {
      "set 07 FB 00 00 00 00 00 00",
      "pause 20",
      "pause 20",
      "get 07 02 04 05 06 07 08 09",
      "pause 20",
      "get 07 0A 0B 0C 0D 0E 0F 05",
      "pause 100",
      "pause 20",
      "get 07 1E 00 E0 80 91 F9 65",
      "pause 20",
      "get 07 00 00 00 00 00 03 00",
  };
  EXPECT_EQ(Trace(), expected);
  // Table A's keys are handed out before the long pause, table B's at the end.
  EXPECT_EQ(hookCalls, (std::vector<std::string>{"macro keys after 6", "single keys after 11"}));

  EXPECT_TRUE(tables.valid);
  EXPECT_EQ(tables.activeProfile, 2);
  EXPECT_EQ(tables.macroSlotsUsed, 5);
  EXPECT_EQ(tables.singleSlotsUsed, 3);
  EXPECT_EQ(tables.tableA[13], 5);
  EXPECT_EQ(tables.tableB[12], 3);
}

// 0x66 is the first code past the keyboard range that ends at 0x65. The read reports it through
// valid and leaves the slot as it came, so callers must look at valid first.
TEST_F(ReadKeyTablesTest, AnInvalidCodeMakesTheReadInvalidButIsStillHandedOut) {
  QueueTables(0x66);
  SlotKeys single{};
  KeyTableHooks hooks;
  hooks.onSingleKeys = [&](const SlotKeys& keys) { single = keys; };
  const KeyTables tables = ReadKeyTables(device_, hooks);
  EXPECT_FALSE(tables.valid);
  EXPECT_EQ(single[0], 0x66);
  EXPECT_EQ(tables.SingleKeys()[0], 0x66);
}

// Puts out-of-range values where no key belongs: the profile, both counts and the byte after table
// B's count. They come through unchanged, so checking them is up to the caller.
TEST_F(ReadKeyTablesTest, CountsAndProfileAreNotPartOfTheValidity) {
  transport_->QueueReply({0x09, 0, 0, 0, 0, 0, 0});
  transport_->QueueReply({0, 0, 0, 0, 0, 0, 0x66});
  transport_->QueueReply({0, 0, 0, 0, 0, 0, 0});
  transport_->QueueReply({0, 0, 0, 0, 0, 0x66, 0x66});
  const KeyTables tables = ReadKeyTables(device_);
  EXPECT_TRUE(tables.valid);
  EXPECT_EQ(tables.activeProfile, 9);
  EXPECT_EQ(tables.macroSlotsUsed, 0x66);
  EXPECT_EQ(tables.singleSlotsUsed, 0x66);
}

// A reply that does not come shifts the replies after it, and replies without the request answer
// nothing: such tables are not the keyboard's. They are reported incomplete, with the reason, and
// are not handed on; a table read in full before the failure still is.
TEST_F(ReadKeyTablesTest, ALostRequestOrReplyLeavesTheTablesUnknownAndSaysWhich) {
  const std::string scripted = testing::kScriptedFailure;
  struct Case {
    const char* what;
    int failingSets;        // of the request
    int getsBeforeFailure;  // -1: no read fails
    bool macroKeysHandedOn;
    std::string lastError;
  };
  const Case cases[] = {
      {"the request is lost", 4, -1, false,
       "ReadKeyTables request: SetFeature 07 fb 00 00 00 00 00 00: " + scripted + ", 4 attempts"},
      {"the first reply of table A fails", 0, 0, false,
       "ReadKeyTables, table A reply 1 of 2: GetFeature of report 07: " + scripted +
           ", 4 attempts"},
      {"the second reply of table B fails", 0, 3, true,
       "ReadKeyTables, table B reply 2 of 2: GetFeature of report 07: " + scripted +
           ", 4 attempts"},
      {"everything comes", 0, -1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A transport of its own: a failed case leaves replies queued.
    transport_ = std::make_shared<FakeHidTransport>();
    transport_->Add(kPath);
    HidDevice device{kConfigAttempts, transport_};
    ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
    QueueTables();
    transport_->FailNextSets(c.failingSets);
    bool armed = false;
    transport_->SetCallHook([&] {
      if (!armed && c.getsBeforeFailure >= 0 && transport_->GetCalls() == c.getsBeforeFailure &&
          transport_->SetCalls() > 0) {
        armed = true;
        transport_->FailNextGets(4);
      }
    });
    int macroHooks = 0;
    int singleHooks = 0;
    KeyTableHooks hooks;
    hooks.onMacroKeys = [&](const SlotKeys&) { ++macroHooks; };
    hooks.onSingleKeys = [&](const SlotKeys&) { ++singleHooks; };
    const KeyTables tables = ReadKeyTables(device, hooks);
    transport_->SetCallHook({});
    const bool complete = c.lastError.empty();
    EXPECT_EQ(tables.complete, complete);
    EXPECT_EQ(tables.valid, complete);
    EXPECT_EQ(macroHooks, c.macroKeysHandedOn ? 1 : 0);
    EXPECT_EQ(singleHooks, complete ? 1 : 0);
    EXPECT_EQ(device.LastError(), c.lastError);
  }
}

TEST(IsValidKeyCode, AcceptsEmptyKeyboardAndModifierRanges) {
  std::vector<int> valid;
  for (int code = 0; code < 256; ++code) {
    if (IsValidKeyCode(static_cast<uint8_t>(code))) valid.push_back(code);
  }
  std::vector<int> expected = {0};
  for (int c = 0x04; c <= 0x65; ++c) expected.push_back(c);
  for (int c = 0x80; c <= 0x91; ++c) expected.push_back(c);
  for (int c = 0xE0; c <= 0xF9; ++c) expected.push_back(c);
  EXPECT_EQ(valid, expected);
}

MacroBlock CountingBlock() {
  MacroBlock block;
  // Values run from 1 to 168 and fit a byte without wrapping, so no two bytes are equal and a
  // shifted, repeated or lost one shows.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
  return block;
}

TEST_F(ProtocolTest, MacroBlockGoesOutInTwentyEightPiecesWithOnlyTheFirstCommandByte) {
  const MacroBlock block = CountingBlock();
  EXPECT_EQ(WriteMacroBlock(device_, block), 28u);

  const std::vector<FeatureReport> sent = transport_->Sent();
  ASSERT_EQ(sent.size(), 28u);
  for (size_t k = 0; k < sent.size(); ++k) {
    SCOPED_TRACE(k);
    FeatureReport expected{7, k == 0 ? uint8_t{0xF1} : uint8_t{0}};
    // Piece k takes the six bytes from 6k on: the last, k = 27, starts at index 162, whose value
    // is 163, or A3.
    for (size_t i = 0; i < 6; ++i) expected[2 + i] = block[6 * k + i];
    EXPECT_EQ(sent[k], expected);
  }
  EXPECT_EQ(Hex(sent.front()), "07 F1 01 02 03 04 05 06");
  EXPECT_EQ(Hex(sent.back()), "07 00 A3 A4 A5 A6 A7 A8");

  // 20 ms after every piece, none before the first.
  std::vector<milliseconds> pauses = testing::PausesBeforeReports(transport_->Log());
  EXPECT_EQ(pauses.front(), milliseconds(0));
  for (size_t k = 1; k < pauses.size(); ++k) EXPECT_EQ(pauses[k], milliseconds(20)) << k;
  EXPECT_EQ(Trace().back(), "pause 20");
}

TEST_F(ProtocolTest, MacroBlockPiecesAreRetriedThenSkipped) {
  struct Case {
    const char* what;
    int failures;  // failed HidD calls from the start
    size_t delivered;
    int calls;
  };
  const Case cases[] = {
      {"first call of 4 attempts fails, second succeeds", 4, 28, 28 + 4},
      {"succeeds on the very last of 16 attempts", 15, 28, 28 + 15},
      {"first piece fails all 16 attempts and is skipped", 16, 27, 27 + 16},
      {"first piece skipped, second needs one more call", 20, 27, 27 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    transport_->ClearLog();
    transport_->FailNextSets(c.failures);
    EXPECT_EQ(WriteMacroBlock(device_, CountingBlock()), c.delivered);
    EXPECT_EQ(transport_->SetCalls(), c.calls);
    // Retries repeat the same piece, without a pause between them.
    std::vector<LogEntry> log = transport_->Log();
    EXPECT_EQ(log[0].report, log[1].report);
    size_t piecePauses = 0;
    for (const LogEntry& e : log) piecePauses += e.kind == LogEntry::Kind::kPause;
    EXPECT_EQ(piecePauses, 28u);
  }
  // A skipped piece is told by its number, with the device's reason.
  HidDevice device{kConfigAttempts, transport_};
  ASSERT_TRUE(device.Open(kPath, kDefaultAccessMode));
  transport_->FailNextSets(16);
  EXPECT_EQ(WriteMacroBlock(device, CountingBlock()), 27u);
  EXPECT_EQ(device.LastError(),
            "WriteMacroBlock: 1 of 28 reports not taken, the last: report 1 of 28, 4 calls: "
            "SetFeature 07 f1 01 02 03 04 05 06: " +
                std::string(testing::kScriptedFailure) + ", 4 attempts");
}

TEST_F(ProtocolTest, LoaderDataUsesUpToFourCallsAndPausesAfterTheReport) {
  HidDevice updater(kUpdaterAttempts, transport_);
  ASSERT_TRUE(updater.Open(kPath, kDefaultAccessMode));
  const uint8_t image[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

  transport_->ClearLog();
  transport_->FailNextSets(3);
  EXPECT_TRUE(SendLoaderData(updater, std::span(image, 7)));
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "set 07 10 11 12 13 14 15 16", "set 07 10 11 12 13 14 15 16",
                         "set 07 10 11 12 13 14 15 16", "set 07 10 11 12 13 14 15 16", "pause 3"}));

  transport_->ClearLog();
  transport_->FailNextSets(4);
  EXPECT_FALSE(SendLoaderData(updater, std::span(image, 7)));
  EXPECT_EQ(transport_->SetCalls(), 4);

  // The last piece of an image: one byte, padded.
  transport_->ClearLog();
  // Data shorter than seven bytes is filled up with FF, where commands use 00.
  EXPECT_TRUE(SendLoaderData(updater, std::span(image + 7, 1)));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"set 07 17 FF FF FF FF FF FF", "pause 3"}));
}

TEST_F(ProtocolTest, RestartToLoaderIsOneCallOnTheUpdatersDevice) {
  HidDevice updater(kUpdaterAttempts, transport_);
  ASSERT_TRUE(updater.Open(kPath, kDefaultAccessMode));
  transport_->ClearLog();
  // A single failure is enough: unlike the loader data above, this command is not repeated on the
  // updater's device.
  transport_->FailNextSets(1);
  EXPECT_FALSE(RestartToLoader(updater));
  EXPECT_EQ(transport_->SetCalls(), 1);
}

}  // namespace
}  // namespace kestrava::device
