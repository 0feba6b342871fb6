// The protocol against the in-process keyboard emulator, whose firmware model decodes reports
// with code of its own: bytes, order and pauses are asserted from the emulator's report log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "device/hid_device.h"
#include "device/hid_discovery.h"
#include "device/keyboard_protocol.h"
#include "device/pause.h"
#include "emulator/firmware_image.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "tests/support/pause_check.h"
#include "tests/support/wait_until.h"

namespace kestrava::device {
namespace {

using emulator::ReportDirection;
using emulator::ReportLogEntry;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Gives each test a fresh keyboard and a device open on its vendor collection. The tests act
// through device_ and then look at keyboard_, either at its state or at the reports it logged, so
// both ends of the exchange are checked.
class EmulatorProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard_ = std::make_shared<emulator::Keyboard>();
    transport_ = emulator::InProcessSimTransport(keyboard_);
    device_ = std::make_unique<HidDevice>(kConfigAttempts, transport_);
    ASSERT_TRUE(device_->Open(0x1A2C, {0x8B03}, 1, 7));
    // Emptied so that index 0 in a test's log is the first report the test itself caused.
    keyboard_->ClearLog();
  }

  std::shared_ptr<emulator::Keyboard> keyboard_;
  std::shared_ptr<platform::HidTransport> transport_;
  std::unique_ptr<HidDevice> device_;
};

TEST_F(EmulatorProtocolTest, OpenByMatchFindsTheVendorCollectionOnly) {
  // -1 leaves the interface and the collection open, so everything the keyboard offers is listed;
  // 1 and 7 below narrow it to one.
  const std::vector<HidDeviceInfo> all =
      EnumerateHidDevices(0x1A2C, {0x8B03}, -1, -1, transport_.get());
  ASSERT_EQ(all.size(), 8u) << "interface 0 and the seven collections of interface 1";
  const std::vector<HidDeviceInfo> vendor =
      EnumerateHidDevices(0x1A2C, {0x8B03}, 1, 7, transport_.get());
  ASSERT_EQ(vendor.size(), 1u);
  EXPECT_EQ(vendor[0].versionNumber, keyboard_->FirmwareVersion());

  // Any other collection of the keyboard opens but carries no feature report 7.
  HidDevice wrong(kConfigAttempts, transport_);
  ASSERT_TRUE(wrong.Open(0x1A2C, {0x8B03}, 1, 1));
  // The query fails without a value, and the keyboard's empty log shows that no report got through
  // to it.
  EXPECT_FALSE(QueryVersion(wrong).has_value());
  EXPECT_TRUE(keyboard_->Log().empty());
}

TEST_F(EmulatorProtocolTest, QueriesReadVersionAndProfile) {
  keyboard_->SetFirmwareVersion(0x0102);
  keyboard_->SetActiveProfile(3);
  EXPECT_EQ(QueryVersion(*device_), std::optional<uint16_t>(0x0102));
  // The keyboard counts profiles from 1 and the program from 0, so the 3 set above is read as 2.
  EXPECT_EQ(QueryProfile(*device_), std::optional<int>(2));

  const std::vector<ReportLogEntry> log = keyboard_->Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].direction, ReportDirection::kSet);
  EXPECT_EQ(log[0].bytes, (FeatureReport{7, 0xF2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(log[1].direction, ReportDirection::kGet);
  EXPECT_EQ(log[2].bytes, (FeatureReport{7, 0xFD, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(log[3].direction, ReportDirection::kGet);
}

TEST_F(EmulatorProtocolTest, ProfileAndLightingCommandsChangeTheKeyboard) {
  SelectProfile(*device_, KeyboardProfile(1));
  SetLightingMode(*device_, 3, 4, 2, 6);
  EXPECT_EQ(keyboard_->ActiveProfile(), 2);
  EXPECT_EQ(keyboard_->Profile(2).lighting, (emulator::Lighting{3, 4, 2, 6}));

  const std::vector<ReportLogEntry> log = keyboard_->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].bytes, (FeatureReport{7, 0xFC, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(log[1].bytes, (FeatureReport{7, 0xF7, 3, 4, 2, 6, 0, 0}));

  FactoryReset(*device_);
  // Profile 2 held 3, 4, 2, 6 until now; after the reset it must equal a default-built Lighting.
  EXPECT_EQ(keyboard_->Profile(2).lighting, emulator::Lighting{});
}

TEST_F(EmulatorProtocolTest, SlotsWrittenAreReadBackWithTheirPauses) {
  MacroBlock block{};
  block[0] = 1;     // profile
  block[1] = 3;     // slot
  block[2] = 0x04;  // key
  block[3] = 2;     // repeat
  block[4] = 0x05;
  block[5] = 0x01;
  block[6] = 0x05;
  block[7] = 0x81;
  block[167] = 0x42;           // the last piece arrives too
  // Four attempts of the first call fail, then two of the second; its third gets through. The
  // rejected six stay in the log, so the total below is 6 plus 28 pieces plus 1 for the single
  // key, 35.
  keyboard_->FailNextSets(6);  // the first piece needs a second call of four attempts
  EXPECT_EQ(WriteMacroBlock(*device_, block), kMacroBlockReports);
  AssignSingleKey(*device_, 1, 1, 0x3A, 0xE9);
  const emulator::ProfileState profile = keyboard_->Profile(1);
  // Reports number slots from 1 and the arrays from 0: slot 3 is macroSlots[2], slot 1 is
  // singleKeySlots[0].
  EXPECT_EQ(profile.macroSlots[2].key, 0x04);
  EXPECT_EQ(profile.macroSlots[2].block, block);
  EXPECT_EQ(profile.singleKeySlots[0], (emulator::SingleKeySlot{0x3A, 0xE9}));

  std::vector<ReportLogEntry> log = keyboard_->Log();
  ASSERT_EQ(log.size(), 6u + 28u + 1u);
  for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(log[i].accepted) << i;

  keyboard_->ClearLog();
  std::vector<std::string> events;
  KeyTableHooks hooks;
  hooks.onMacroKeys = [&](const SlotKeys& keys) {
    EXPECT_EQ(keys[2], 0x04);
    // One request and the two replies of table A make three entries; the two replies of the other
    // table, which follow later, bring the log to five.
    EXPECT_EQ(keyboard_->Log().size(), 3u) << "table A is handed out right after its replies";
  };
  const KeyTables tables = ReadKeyTables(*device_, hooks);
  EXPECT_TRUE(tables.valid);
  EXPECT_EQ(tables.activeProfile, 1);
  EXPECT_EQ(tables.macroSlotsUsed, 1);
  EXPECT_EQ(tables.singleSlotsUsed, 1);
  EXPECT_EQ(tables.SingleKeys()[0], 0x3A);

  log = keyboard_->Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].bytes, (FeatureReport{7, 0xFB, 0, 0, 0, 0, 0, 0}));

  DeleteMacroKey(*device_, 1, 3, 0x04);
  ClearSingleKey(*device_, 1, 1);
  EXPECT_EQ(keyboard_->Profile(1).macroSlots[2].key, 0);
  EXPECT_EQ(keyboard_->Profile(1).singleKeySlots[0].key, 0);
}

// As the keyboard sees them: select a profile, write a macro block, assign a single key, read
// the tables back.
TEST_F(EmulatorProtocolTest, MultiReportExchangesKeepTheirPauses) {
  MacroBlock block{};
  block[0] = 1;
  block[1] = 1;
  block[2] = 0x04;
  // The list holds the gaps between neighbouring reports. A run logs 1 + 28 + 1 + 5 = 35 reports,
  // so there are 34 gaps: 50 ms after the select, 20 ms after each of the 28 pieces, 20 ms after
  // the single key, then 40, 20, 120 and 20 ms from the table request through its four replies.
  // Whatever pause follows the last reply cannot be seen here.
  std::vector<milliseconds> pauses = {50ms};                     // select profile
  pauses.insert(pauses.end(), kMacroBlockReports, 20ms);         // every piece
  pauses.insert(pauses.end(), {20ms, 40ms, 20ms, 120ms, 20ms});  // single key, tables
  std::vector<std::vector<int64_t>> runs;
  for (int run = 0; run < testing::kPauseRuns; ++run) {
    keyboard_->ClearLog();
    SelectProfile(*device_, KeyboardProfile(0));
    WriteMacroBlock(*device_, block);
    AssignSingleKey(*device_, 1, 1, 0x3A, 0xE9);
    ReadKeyTables(*device_);
    // The log gives moments, not pauses; a run whose log was cleared at its start yields its 35
    // moments in order.
    std::vector<int64_t> times;
    for (const ReportLogEntry& e : keyboard_->Log()) times.push_back(e.micros);
    runs.push_back(std::move(times));
  }
  testing::ExpectPauses(runs, pauses);
}

// The exchange lock belongs to the keyboard: devices open on the same one share it, devices on
// another one never wait for it, and a device with nothing open has only the base name.
TEST(EmulatorExchangeLock, OneLockPerKeyboard) {
  auto keyboard = std::make_shared<emulator::Keyboard>();
  auto other = std::make_shared<emulator::Keyboard>();
  HidDevice a(kConfigAttempts, emulator::InProcessSimTransport(keyboard));
  HidDevice b(kConfigAttempts, emulator::InProcessSimTransport(keyboard));
  HidDevice c(kConfigAttempts, emulator::InProcessSimTransport(other));
  for (HidDevice* d : {&a, &b, &c}) ASSERT_TRUE(d->Open(0x1A2C, {0x8B03}, 1, 7));
  EXPECT_EQ(a.ExchangeLockName(), b.ExchangeLockName());
  EXPECT_NE(a.ExchangeLockName(), c.ExchangeLockName()) << "the same paths, another keyboard";
  // rfind with position 0 tests for a prefix: the lock name of an open device starts with the base
  // name.
  EXPECT_EQ(a.ExchangeLockName().rfind(lock_name::kExchange, 0), 0u);
  a.Close();
  EXPECT_EQ(a.ExchangeLockName(), lock_name::kExchange);
}

// Two programs reading the tables at once (here two threads, each with a device of its own):
// every read gets the four replies of its own request.
TEST(EmulatorTwoReaders, KeyTableReadsNeverInterleave) {
  constexpr int kReads = 20;
  auto keyboard = std::make_shared<emulator::Keyboard>();
  emulator::ProfileState first;
  first.macroSlots[2].key = 0x04;
  first.singleKeySlots[1] = {0x29, 0x3A};
  keyboard->SetProfile(1, first);
  std::shared_ptr<platform::HidTransport> transport = emulator::InProcessSimTransport(keyboard);
  // Short pauses that still let the other thread run between two reports.
  ScopedSleeper brief([](milliseconds) { std::this_thread::sleep_for(1ms); });
  auto read = [&](std::vector<KeyTables>& results) {
    HidDevice device(kConfigAttempts, transport);
    ASSERT_TRUE(device.Open(0x1A2C, {0x8B03}, 1, 7));
    for (int i = 0; i < kReads; ++i) results.push_back(ReadKeyTables(device));
  };
  std::vector<KeyTables> alone, a, b;
  // A reading without competition is the reference the concurrent ones are compared with.
  read(alone);
  ASSERT_TRUE(alone.front().valid);
  keyboard->ClearLog();
  // Each thread fills a vector of its own, and both are read after the joins, so the results need
  // no lock.
  std::thread first_reader([&] { read(a); });
  std::thread second_reader([&] { read(b); });
  first_reader.join();
  second_reader.join();
  ASSERT_EQ(a.size() + b.size(), 2u * kReads);
  for (const std::vector<KeyTables>* results : {&a, &b}) {
    for (const KeyTables& t : *results) {
      EXPECT_EQ(t.tableA, alone.front().tableA);
      EXPECT_EQ(t.tableB, alone.front().tableB);
    }
  }
  const std::vector<ReportLogEntry> log = keyboard->Log();
  // With two replies for each of the two tables a read logs 5 reports, so 40 reads give 200.
  ASSERT_EQ(log.size(), 2u * kReads * (1 + 2 * kKeyTableReplies));
  for (size_t i = 0; i < log.size(); ++i) {
    // Entries 0, 5, 10 and so on must be requests and the rest replies; a request slipped between
    // another reader's replies would put a set at some other index.
    const bool request = i % (1 + 2 * kKeyTableReplies) == 0;
    EXPECT_EQ(log[i].direction, request ? ReportDirection::kSet : ReportDirection::kGet) << i;
  }
}

TEST_F(EmulatorProtocolTest, AnUnpluggedKeyboardFailsEveryAttemptUntilReopened) {
  keyboard_->Unplug();
  EXPECT_FALSE(QueryVersion(*device_).has_value());
  keyboard_->Plug();
  EXPECT_FALSE(QueryVersion(*device_).has_value()) << "the old handle stays dead";
  ASSERT_TRUE(device_->Open(0x1A2C, {0x8B03}, 1, 7));
  EXPECT_TRUE(QueryVersion(*device_).has_value());
}

TEST_F(EmulatorProtocolTest, RestartToLoaderLeavesTheFirmware) {
  HidDevice updater(kUpdaterAttempts, transport_);
  ASSERT_TRUE(updater.Open(0x1A2C, {0x8B03}, 1, 7));
  ASSERT_TRUE(RestartToLoader(updater));
  EXPECT_EQ(keyboard_->Log().back().bytes, (FeatureReport{7, 0xEE, 0xDD, 0, 0, 0, 0, 0}));
  EXPECT_EQ(keyboard_->Mode(), emulator::KeyboardMode::kLoader);
}

TEST(EmulatorLoader, TakesTheImageInSevenBytePieces) {
  emulator::KeyboardOptions options;
  options.eraseTime = milliseconds(10);
  options.restartTime = milliseconds(10);
  auto keyboard = std::make_shared<emulator::Keyboard>(options);
  std::shared_ptr<platform::HidTransport> transport = emulator::InProcessSimTransport(keyboard);
  HidDevice updater(kUpdaterAttempts, transport);
  ASSERT_TRUE(updater.Open(0x1A2C, {0x8B03}, 1, 7));
  ASSERT_TRUE(RestartToLoader(updater));

  // The chip comes back as its loader once the erase is over; this waits on state, not time.
  ASSERT_TRUE(kestrava::testing::WaitUntil([&] {
    return keyboard->IsPlugged() && keyboard->Phase() == emulator::LoaderPhase::kReceiving;
  }));
  // Starts at a value other than the 0 expected below, so that 0 must have been written by Open.
  uint16_t version = 0xFFFF;
  ASSERT_TRUE(updater.Open(0x1A2C, {0x8B03}, 1, 7, kDefaultAccessMode, &version));
  EXPECT_EQ(version, 0) << "the loader reports no firmware version";

  std::vector<uint8_t> file(emulator::kImageFileSize);
  // i * 7 alone would repeat every 256 bytes; i / 251 shifts later stretches, so byte 0 is 0 but
  // byte 256 is 1, and a lost or misplaced piece shows in the comparison.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + i / 251);
  ASSERT_TRUE(emulator::SealImage(file, 0x0100));  // the version the new firmware will report
  // Copied after sealing, so the bytes sent are those of the sealed file.
  const std::vector<uint8_t> image(file.begin() + emulator::kImageStart,
                                   file.begin() + emulator::kImageEnd);
  std::vector<milliseconds> pauses;
  {
    // Notes the pauses instead of sleeping, so thousands of them cost no time; the block's end
    // puts the usual sleeper back.
    ScopedSleeper record([&](milliseconds d) { pauses.push_back(d); });
    for (size_t offset = 0; offset < image.size(); offset += 7) {
      const size_t count = std::min<size_t>(7, image.size() - offset);
      ASSERT_TRUE(SendLoaderData(updater, std::span(image).subspan(offset, count))) << offset;
    }
  }
  EXPECT_EQ(keyboard->ReceivedImage(), image);
  // One 3 ms pause per piece: 2890 pieces of up to seven bytes mean an image of 20224 to 20230
  // bytes.
  EXPECT_EQ(pauses, std::vector<milliseconds>(2890, milliseconds(3)));
  const std::vector<ReportLogEntry> log = keyboard->Log();
  // A last piece shorter than seven bytes still goes out as a full report, filled up with 0xFF.
  EXPECT_EQ(log.back().bytes, (FeatureReport{7, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(keyboard->FirmwareVersion(), 0x0100);
}

}  // namespace
}  // namespace kestrava::device
