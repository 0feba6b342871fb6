// The upgrade against the in-process emulated keyboard, whose loader takes the image apart and
// checks it with code of its own: bytes come from the keyboard's report log, events and pauses
// from the rig's timeline (the fast sleeper records the pauses it is asked for).
#include "updater/firmware_updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/exchange_lock.h"
#include "device/hid_device.h"
#include "device/keyboard_protocol.h"
#include "emulator/firmware_image.h"
#include "emulator/keyboard.h"
#include "tests/support/updater_rig.h"
#include "updater/memory_firmware_resource.h"
#include "updater/upgrade_texts.h"

namespace kestrava::updater {
namespace {

using device::FeatureReport;
using emulator::ReportLogEntry;
using std::chrono::milliseconds;
using testing::TimelineEntry;
using testing::UpdaterRig;
using testing::WaitUntil;

// The upgrade tests wait for this version after the image has been sent, while the ShippedImage
// test spells it out as 0x010B. A new firmware image needs both to agree with its version bytes.
constexpr uint16_t kShippedVersion = KESTRAVA_FIRMWARE_VERSION;
// The range sent is 20,224 bytes (0x1000 up to 0x5EFF) at 7 bytes a report: 2,889 full reports
// cover 20,223 bytes, and one more carries the last byte.
constexpr size_t kReportCount = 2890;
const FeatureReport kRestartReport{7, 0xEE, 0xDD, 0, 0, 0, 0, 0};

// Cuts each wide character down to a char, which keeps ASCII only; a text with other characters
// would be garbled. The pointer must be a terminated string, not null.
std::string Narrow(const wchar_t* text) {
  std::wstring wide(text);
  return std::string(wide.begin(), wide.end());
}

// Gives a text the same form as TimelineEntry::Describe, so expected sequences can be written as
// plain strings.
std::string Text(const wchar_t* text) { return "text:" + Narrow(text); }

// The reports a loader expects for an image: 07 and 7 bytes from 0x1000 on, the last one
// padded with 0xFF.
std::vector<FeatureReport> ImageReports(const std::vector<uint8_t>& image) {
  std::vector<FeatureReport> reports;
  using emulator::kImageEnd;
  for (size_t at = emulator::kImageStart; at < kImageEnd; at += 7) {
    FeatureReport r{7};
    // The last report starts at 0x1000 + 2889 * 7 = 0x5EFF, so only k = 0 reads the image and the
    // other six bytes become 0xFF.
    for (size_t k = 0; k < 7; ++k) r[1 + k] = at + k < kImageEnd ? image[at + k] : 0xFF;
    reports.push_back(r);
  }
  return reports;
}

// Where two sequences part, with a little context; empty when they are equal.
std::string FirstDifference(const std::vector<std::string>& got,
                            const std::vector<std::string>& want) {
  const size_t n = std::min(got.size(), want.size());
  size_t i = 0;
  while (i < n && got[i] == want[i]) ++i;
  // Reaching the end of the shorter sequence is not enough: got {a, b} against want {a} stops at i
  // = 1 and must still count as a difference.
  if (i == n && got.size() == want.size()) return "";
  std::string s = "at " + std::to_string(i) + " of " + std::to_string(got.size()) + " (want " +
                  std::to_string(want.size()) + "): got";
  // At most three entries from each side are printed, so a mismatch among roughly nine thousand
  // entries stays readable. A side that has run out prints nothing.
  for (size_t k = i; k < std::min(got.size(), i + 3); ++k) s += " " + got[k];
  s += "; want";
  for (size_t k = i; k < std::min(want.size(), i + 3); ++k) s += " " + want[k];
  return s;
}

// Picks out the events caused by the keyboard leaving and arriving. Their number and their place
// among the job's own events are not fixed, so exact sequences are compared without them.
bool IsConnection(const TimelineEntry& e) {
  return e.kind == TimelineEntry::Kind::kEvent &&
         (e.state == kStateDisconnected || e.state == kStateConnected);
}

// Asks over a handle of its own, so the answer comes from the keyboard and not from anything the
// updater under test has kept. Empty when the keyboard cannot be opened, or when the query gives
// no version.
std::optional<uint16_t> VersionSeenByANewConnection(UpdaterRig& rig) {
  device::HidDevice device(device::kConfigAttempts, rig.transport);
  if (!device.Open(kKeyboardVendorId, {kKeyboardProductId}, 1, 7)) return std::nullopt;
  return device::QueryVersion(device);
}

// Every test starts with a connected, idle updater and empty logs. The rig outlives the locals of
// a test body, so a hook that captures such locals must have finished its work before the body
// returns.
class FirmwareUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.updater->Initialise();
    ASSERT_TRUE(rig_.WaitIdle());
    ASSERT_EQ(rig_.events.Values(kStateConnected).size(), 1u);
    // Tests compare whole sequences and use sets[0] as the restart report, so the connected event
    // and any reports from the start must be gone.
    rig_.events.Clear();
    rig_.keyboard->ClearLog();
  }

  const std::vector<uint8_t> image_ = testing::ShippedImage();
  UpdaterRig rig_;
};

TEST(ShippedImage, IsWhatTheLoaderExpects) {
  const std::vector<uint8_t> image = testing::ShippedImage();
  ASSERT_EQ(image.size(), 32768u);
  // The loader's checks work on the transmitted range alone, not on the 32,768 bytes of the whole
  // image.
  const auto range = std::span(image).subspan(emulator::kImageStart, emulator::kImageLength);
  EXPECT_TRUE(emulator::RangeChecksumMatches(range));
  EXPECT_EQ(emulator::RangeVersion(range), 0x010B) << "1.11, as the updater announces it";
  // The version is stored high byte first: 0x01 then 0x0B reads as 0x010B. The offset counts from
  // the start of the image, not from the start of the range.
  EXPECT_EQ(image[emulator::kImageVersionOffset], 0x01);
  EXPECT_EQ(image[emulator::kImageVersionOffset + 1], 0x0B);
}

TEST_F(FirmwareUpdaterTest, SendsTheRangeInSevenBytePiecesAndTheKeyboardComesBackWithItsVersion) {
  ASSERT_TRUE(rig_.RunUpgrade());
  EXPECT_FALSE(rig_.loaderMissed);
  // The job ends when the last report is out, but the keyboard still has to check the image and
  // come back. Its state and version mean something only after this wait.
  ASSERT_TRUE(rig_.WaitForFirmware(kShippedVersion));

  const std::vector<ReportLogEntry> sets = rig_.Sets();
  // Stops the test on a wrong count, since the lines below index up to sets[2890]. Entry 0 is the
  // restart, so image report n is sets[n].
  ASSERT_EQ(sets.size(), 1 + kReportCount);
  EXPECT_EQ(sets[0].bytes, kRestartReport);
  const std::vector<FeatureReport> want = ImageReports(image_);
  size_t same = 0;
  // Counts the matching prefix instead of expecting each report separately, so a fault gives one
  // failure with a position: 100 means that report 101 is the first wrong one.
  while (same < kReportCount && sets[1 + same].bytes == want[same] && sets[1 + same].accepted) {
    ++same;
  }
  EXPECT_EQ(same, kReportCount) << "first report that differs or was refused";
  EXPECT_EQ(sets.back().bytes,
            (FeatureReport{7, image_[0x5EFF], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  const emulator::KeyboardState state = rig_.keyboard->State();
  EXPECT_EQ(state.imageCheck, emulator::ImageCheck::kPassed);
  EXPECT_EQ(state.upgrades, 1);
  EXPECT_EQ(VersionSeenByANewConnection(rig_), kShippedVersion);
  EXPECT_TRUE(rig_.warnings.Shown().empty());
  // Success has no closing text; the last one shown is still that of the transfer, and the end is
  // told by the kStateUpgradeEnded event.
  EXPECT_EQ(rig_.events.Texts().back(), text::kUpgradingFirmware);
}

TEST_F(FirmwareUpdaterTest, ProgressAndPausesFollowTheProcedure) {
  ASSERT_TRUE(rig_.RunUpgrade());

  const std::vector<intptr_t> transfer = rig_.events.Values(kStateTransfer);
  ASSERT_EQ(transfer.size(), kReportCount);
  EXPECT_EQ(transfer.front(), 20) << "after the first report";
  // 700 * 2889 / 20224 gives 99 in whole numbers, and 20 + 99 * 8 / 10 is 99. The bar therefore
  // reaches 100 only with the very last report.
  EXPECT_EQ(transfer[2888], 99) << "after report 2,889";
  EXPECT_EQ(transfer.back(), 100) << "after the last report";
  // Sorted, not strictly rising: 2,890 reports share the 81 values from 20 to 100, so neighbours
  // often repeat.
  EXPECT_TRUE(std::is_sorted(transfer.begin(), transfer.end()));

  std::vector<intptr_t> preparing;
  for (int i = 0; i < 10; ++i) preparing.push_back(i);              // the countdown
  // There are 101 rounds, both ends included. Ten rounds share each value from 10 to 19, and only
  // the last, i = 100, gives 20, where the transfer's progress takes over.
  for (int i = 0; i <= 100; ++i) preparing.push_back(10 + i / 10);  // the erase wait
  EXPECT_EQ(rig_.events.Values(kStatePreparing), preparing);

  // The procedure asks for 10,000 + 13,130 + 8,670 ms, nearly 32 seconds. Comparing the full list
  // also shows that no other pause slips in between the phases.
  std::vector<milliseconds> pauses(10, milliseconds(1000));
  pauses.insert(pauses.end(), 101, milliseconds(130));
  pauses.insert(pauses.end(), kReportCount, milliseconds(3));
  EXPECT_EQ(rig_.events.Pauses(), pauses);
}

TEST_F(FirmwareUpdaterTest, EventsReportsAndPausesComeInOrder) {
  ASSERT_TRUE(rig_.RunUpgrade());
  ASSERT_TRUE(rig_.WaitForFirmware(kShippedVersion));

  std::vector<std::string> want = {Text(text::kLoadingFirmware), Text(text::kRestartingChip)};
  for (int i = 0; i < 10; ++i) {
    // Described events read event:state:value. State 2 is preparing, 3 the transfer and 4 the end
    // of the upgrade; 0 and 1 are disconnected and connected.
    want.push_back("event:2:" + std::to_string(i));
    want.push_back("pause:1000");
  }
  for (int i = 0; i <= 100; ++i) {
    want.push_back(Text(text::kErasingFirmware));
    want.push_back("event:2:" + std::to_string(10 + i / 10));
    want.push_back("pause:130");
  }
  want.push_back(Text(text::kStartUpgrading));
  for (size_t n = 1; n <= kReportCount; ++n) {
    // Both divisions round down, and the order matters. For n = 500, 350000 / 20224 is 17 and 17 *
    // 8 / 10 is 13, so the event carries 33. The last report counts as 7 bytes, giving 100.03, cut
    // to 100.
    const size_t percent = 700 * n / 20224;
    want.push_back("event:3:" + std::to_string(20 + percent * 8 / 10));
    want.push_back(Text(text::kUpgradingFirmware));
    want.push_back("pause:3");
  }
  want.push_back("event:4:0");  // the job is over, the whole image sent
  EXPECT_EQ(
      FirstDifference(
          rig_.events.Described([](const TimelineEntry& e) { return !IsConnection(e); }), want),
      "");

  // The restart goes out after the countdown and before the erase wait; the image after
  // "Start upgrading firmware", each report before its progress.
  const std::vector<TimelineEntry> timeline = rig_.events.Entries();
  const std::vector<ReportLogEntry> sets = rig_.Sets();
  ASSERT_EQ(sets.size(), 1 + kReportCount);
  // Time of the nth entry with this description, counted from 0, or -1 when there are too few. The
  // countdown of nth moves only on a match, because && skips it otherwise.
  auto at = [&](const std::string& what, size_t nth = 0) {
    for (const TimelineEntry& e : timeline) {
      if (e.Describe() == what && nth-- == 0) return e.micros;
    }
    return int64_t{-1};
  };
  // The tenth countdown pause has index 9. Equal times are accepted throughout, since two steps
  // can fall within the same microsecond.
  EXPECT_GE(sets[0].micros, at("pause:1000", 9));
  EXPECT_LE(sets[0].micros, at(Text(text::kErasingFirmware)));
  EXPECT_GE(sets[1].micros, at(Text(text::kStartUpgrading)));
  EXPECT_LE(sets[1].micros, at("event:3:20"));

  // The keyboard left for its loader and came back, then left again for the new firmware
  // and came back with it.
  std::vector<intptr_t> connection;
  // Only the first and last entries are fixed. The keyboard's interfaces each announce themselves,
  // so the number of connected events in between can vary.
  for (const TimelineEntry& e : timeline) {
    if (IsConnection(e)) connection.push_back(e.state);
  }
  ASSERT_GE(connection.size(), 2u);
  EXPECT_EQ(connection.front(), kStateDisconnected);
  EXPECT_EQ(connection.back(), kStateConnected);
  // The restart into the loader and the loader's arrival happen during the upgrade, and say so.
  std::vector<std::string> restart;
  for (const TimelineEntry& e : timeline) {
    if (IsConnection(e) && restart.size() < 2) restart.push_back(e.Describe());
  }
  // The second number tells whether an upgrade is running: 1 here, against 0 for the same events
  // outside an upgrade.
  EXPECT_EQ(restart, (std::vector<std::string>{"event:0:1", "event:1:1"}));
}

// Scripted steps of an executable resource, for the ways it can fail that memory cannot.
class ScriptedResource : public FirmwareResource {
 public:
  // The reported size is independent of the buffer, which always holds 32,768 bytes. A size of 0
  // can thus be scripted while Lock still returns a valid pointer.
  ScriptedResource(bool loads, size_t size) : loads_(loads), size_(size), bytes_(32768, 0xA5) {}
  bool Find() override { return true; }
  bool Load() override { return loads_; }
  const uint8_t* Lock() override { return bytes_.data(); }
  size_t Size() override { return size_; }
  // Counts calls instead of setting a flag, so that giving the resource back twice shows as 2.
  void Release() override { ++releases; }
  int releases = 0;

 private:
  bool loads_;
  size_t size_;
  std::vector<uint8_t> bytes_;
};

TEST(FirmwareUpdaterImage, AnImageThatCannotBeHadEndsTheJobBeforeTheKeyboardIsTouched) {
  struct Case {
    const char* what;
    // A factory, because each rig takes over its resource and because the initializer list copies
    // its cases, which a unique_ptr member would not allow.
    std::function<std::unique_ptr<FirmwareResource>()> make;
    std::vector<std::wstring> warnings;
    int releases;  // -1: not a scripted resource
  };
  // 24,319 is one byte below the accepted minimum and brings no warning box, only the failure
  // text. The scripted cases differ in releases: nothing was loaded in the first, so nothing is
  // given back, while the second was loaded and must be released once.
  const std::vector<Case> cases = {
      {"missing",
       [] { return std::make_unique<MemoryFirmwareResource>(std::nullopt); },
       {text::kImageNotFound},
       -1},
      {"24,319 bytes",
       [] { return std::make_unique<MemoryFirmwareResource>(std::vector<uint8_t>(24319, 0x5A)); },
       {},
       -1},
      {"empty",
       [] { return std::make_unique<MemoryFirmwareResource>(std::vector<uint8_t>()); },
       {text::kImageSizeUnknown},
       -1},
      {"not loadable",
       [] { return std::make_unique<ScriptedResource>(false, 32768); },
       {text::kImageNotLoadable},
       0},
      {"size unreadable",
       [] { return std::make_unique<ScriptedResource>(true, 0); },
       {text::kImageSizeUnknown},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<FirmwareResource> resource = c.make();
    // Taken before the resource moves into the rig, which keeps it until the end of this round.
    // Null for the memory resources, whose releases are not counted.
    auto* scripted = dynamic_cast<ScriptedResource*>(resource.get());
    UpdaterRig rig(std::move(resource));
    rig.updater->Initialise();
    ASSERT_TRUE(rig.WaitIdle());
    rig.events.Clear();

    ASSERT_TRUE(rig.RunUpgrade());
    EXPECT_EQ(rig.events.Texts(),
              (std::vector<std::wstring>{text::kLoadingFirmware, text::kFailedToLoadFirmware}));
    EXPECT_EQ(rig.warnings.Shown(), c.warnings);
    // Without a single pause the job cannot have entered the countdown, so it ended before the
    // point where the restart is sent.
    EXPECT_TRUE(rig.events.Pauses().empty());
    EXPECT_TRUE(rig.Sets().empty());
    EXPECT_EQ(rig.keyboard->Mode(), emulator::KeyboardMode::kFirmware);
    if (scripted) {
      EXPECT_EQ(scripted->releases, c.releases) << "given back once when loaded";
    }
  }
}

TEST(FirmwareUpdaterImage, AnImageOfExactlyTheMinimumSizeIsAccepted) {
  std::vector<uint8_t> image = testing::ShippedImage();
  // 24,320 is 0x5F00, exactly the end of the transmitted range. Only bytes that are never sent are
  // cut off, so the loader receives the same image as before.
  image.resize(24320);
  UpdaterRig rig(std::make_unique<MemoryFirmwareResource>(image));
  rig.updater->Initialise();
  ASSERT_TRUE(rig.RunUpgrade());
  ASSERT_TRUE(rig.WaitForFirmware(kShippedVersion));
  EXPECT_TRUE(rig.warnings.Shown().empty());
}

TEST_F(FirmwareUpdaterTest, AKeyboardGoneBeforeTheRestartShowsTheCountdownThenRestartFailed) {
  rig_.keyboard->Unplug();
  ASSERT_TRUE(rig_.WaitIdle());
  // The case is a restart that fails on a handle still held, so this must be true before the
  // upgrade begins.
  ASSERT_TRUE(rig_.updater->IsDeviceOpen()) << "a removal keeps the handle";
  rig_.events.Clear();

  ASSERT_TRUE(rig_.RunUpgrade());
  EXPECT_EQ(rig_.events.Texts(),
            (std::vector<std::wstring>{text::kLoadingFirmware, text::kRestartingChip,
                                       text::kRestartChipFailed}));
  EXPECT_EQ(rig_.events.Values(kStatePreparing),
            (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Ten pauses and no more: the erase wait is not entered after a failed restart.
  EXPECT_EQ(rig_.events.Pauses(), std::vector<milliseconds>(10, milliseconds(1000)));
  EXPECT_TRUE(rig_.Sets().empty());
  EXPECT_EQ(rig_.keyboard->Mode(), emulator::KeyboardMode::kFirmware) << "nothing erased";
}

TEST_F(FirmwareUpdaterTest, AReportFailingFourTimesEndsTheUpgradeWithTheKeyboardInItsLoader) {
  const uint16_t oldVersion = rig_.keyboard->FirmwareVersion();
  rig_.OnPause([&](milliseconds d, int index) {
    // The index counts pauses of the same length from 0, so 99 is the pause after report 100. The
    // hook runs inside that pause, which makes the next four calls all attempts at report 101.
    if (d == device::pause::kLoaderData && index == 99) rig_.keyboard->FailNextSets(4);
  });
  ASSERT_TRUE(rig_.RunUpgrade());

  EXPECT_EQ(rig_.events.Texts().back(), text::kUpgradeFailed);
  // A refusal carries the device's own reason: the report, the calls, what the keyboard said.
  std::string failure;
  for (const TimelineEntry& e : rig_.events.Entries()) {
    if (e.Describe().rfind("failure:", 0) == 0) failure = e.Describe();
  }
  // rfind with position 0 tests for a prefix. The number is the report's place in the image, so
  // the restart report is not counted.
  EXPECT_EQ(failure.rfind("failure:101:" + Narrow(text::kReasonRefused) + " (", 0), 0u) << failure;
  EXPECT_NE(failure.find("SetFeature 07 "), std::string::npos) << failure;
  EXPECT_EQ(rig_.events.Values(kStateTransfer).size(), 100u);
  const std::vector<ReportLogEntry> sets = rig_.Sets();
  // Refused calls are logged too: the restart, 100 accepted reports and four attempts at report
  // 101, which fill sets[101] to sets[104].
  ASSERT_EQ(sets.size(), 1 + 100 + 4u);
  const FeatureReport report101 = ImageReports(image_)[100];
  for (size_t i = 101; i < sets.size(); ++i) {
    EXPECT_EQ(sets[i].bytes, report101);
    EXPECT_FALSE(sets[i].accepted);
  }
  EXPECT_EQ(rig_.events.Pauses().size(), 10 + 101 + 100u) << "no pause between the calls";
  const emulator::KeyboardState state = rig_.keyboard->State();
  EXPECT_EQ(state.mode, emulator::KeyboardMode::kLoader);
  // 100 accepted reports of 7 bytes; the refused attempts add nothing.
  EXPECT_EQ(state.imageBytesReceived, 700u);
  EXPECT_EQ(state.firmwareVersion, oldVersion);
}

TEST_F(FirmwareUpdaterTest, AnImageReportWaitsWhileAnotherProgramHoldsTheExchange) {
  // Another program of ours, open on the keyboard in its loader, in the middle of an exchange.
  device::HidDevice other(device::kUpdaterAttempts, rig_.transport);
  std::atomic<bool> reached{false};
  std::atomic<bool> holding{false};
  rig_.OnPause([&](milliseconds d, int index) {
    if (d != device::pause::kLoaderData || index != 99) return;
    // The hook holds the upgrade between reports 100 and 101 until the other program has the
    // exchange. Returning earlier would let report 101 go out first.
    reached = true;
    EXPECT_TRUE(WaitUntil([&] { return holding.load(); }, std::chrono::seconds(10)));
  });
  // Queued without waiting, because this thread has to act as the other program while the upgrade
  // runs.
  rig_.updater->QueueJob(kJobUpgrade);
  ASSERT_TRUE(WaitUntil([&] { return reached.load(); }, std::chrono::seconds(10)));
  // Opened only now, when the keyboard has already restarted, so the handle belongs to the
  // keyboard in its loader.
  ASSERT_TRUE(
      other.Open(kKeyboardVendorId, {kKeyboardProductId}, kKeyboardInterface, kKeyboardCollection));
  int64_t released = 0;
  {
    device::ExchangeLock exchange(other);
    // Set only once the lock is held; the upgrade resumes on this flag and must find the exchange
    // taken.
    holding = true;
    // Long enough for report 101 to go out if nothing held it back.
    constexpr milliseconds kHold{100};
    std::this_thread::sleep_for(kHold);
    // Read before the lock is given up, so a report that truly waited cannot carry an earlier
    // time.
    released = emulator::Keyboard::NowMicros();
  }
  ASSERT_TRUE(rig_.WaitIdle());
  ASSERT_TRUE(rig_.WaitForFirmware(kShippedVersion));
  const std::vector<ReportLogEntry> sets = rig_.Sets();
  ASSERT_EQ(sets.size(), 1 + kReportCount);
  EXPECT_GE(sets[1 + 100].micros, released) << "report 101 went out during the other's exchange";
  EXPECT_LT(sets[100].micros, released);
}

// A second updater on the same keyboard (started with another runtime folder, so the single
// instance does not stop it) while the first one upgrades: it sends nothing, says that an upgrade
// is running, and its job ends at once; the first upgrade goes on undisturbed.
TEST_F(FirmwareUpdaterTest, ASecondUpdaterSaysAnUpgradeIsRunningAndSendsNothing) {
  // The second updater shares only the transport with the first. Its timeline, warning box and
  // image are declared before it and so are destroyed after it.
  testing::Timeline secondEvents;
  testing::RecordingWarningBox secondWarnings;
  MemoryFirmwareResource secondImage(image_);
  FirmwareUpdater second(secondEvents, secondImage, secondWarnings, rig_.transport);
  second.Initialise();
  ASSERT_TRUE(WaitUntil([&] { return !second.IsBusy(); }));
  EXPECT_EQ(secondEvents.Described([](const TimelineEntry&) { return true; }),
            std::vector<std::string>{"event:1:0"})
      << "no upgrade runs yet";
  secondEvents.Clear();

  std::vector<std::string> seenDuringTransfer;
  rig_.OnPause([&](milliseconds d, int index) {
    // The first updater stands still in its pause after report 201 while both jobs of the second
    // run to their end, so the overlap does not depend on timing.
    if (d != device::pause::kLoaderData || index != 200) return;
    EXPECT_EQ(second.QueueJob(kJobConnected), QueueResult::kQueued);
    EXPECT_TRUE(WaitUntil([&] { return !second.IsBusy(); }));
    EXPECT_EQ(second.QueueJob(kJobUpgrade), QueueResult::kQueued);
    EXPECT_TRUE(WaitUntil([&] { return !second.IsBusy(); }));
    // Copied inside the hook, so that nothing the second updater records later gets into the
    // comparison.
    seenDuringTransfer = secondEvents.Described([](const TimelineEntry&) { return true; });
  });
  // Counting starts here, which leaves out whatever the second updater sent while starting.
  const size_t before = rig_.Sets().size();
  ASSERT_TRUE(rig_.RunUpgrade());
  ASSERT_TRUE(rig_.WaitForFirmware(kShippedVersion));
  // The connected job gives the first two entries and the refused upgrade the last two. The end
  // value 2 sets this refusal apart from success (0) and a failed transfer (1).
  EXPECT_EQ(seenDuringTransfer,
            (std::vector<std::string>{"event:1:1", Text(text::kAnotherUpgradeRunning),
                                      Text(text::kAnotherUpgradeRunning), "event:4:2"}));
  EXPECT_EQ(rig_.Sets().size() - before, 1 + kReportCount) << "the second sent nothing";
  EXPECT_EQ(rig_.keyboard->State().imageCheck, emulator::ImageCheck::kPassed);
  EXPECT_EQ(rig_.events.Values(kStateUpgradeEnded), std::vector<intptr_t>{kUpgradeDone});
}

TEST_F(FirmwareUpdaterTest, AReportFailingThreeTimesThenSucceedingDoesNotStopTheTransfer) {
  rig_.OnPause([&](milliseconds d, int index) {
    if (d == device::pause::kLoaderData && index == 999) rig_.keyboard->FailNextSets(3);
  });
  ASSERT_TRUE(rig_.RunUpgrade());
  ASSERT_TRUE(rig_.WaitForFirmware(kShippedVersion));

  const std::vector<ReportLogEntry> sets = rig_.Sets();
  // The three refused calls come on top of the normal count. Report 1001 fills sets[1001] to
  // sets[1004], and only its fourth attempt is accepted.
  ASSERT_EQ(sets.size(), 1 + kReportCount + 3);
  const FeatureReport report1001 = ImageReports(image_)[1000];
  for (size_t i = 1001; i < 1005; ++i) {
    EXPECT_EQ(sets[i].bytes, report1001);
    EXPECT_EQ(sets[i].accepted, i == 1004);
  }
  // Progress is told once per report, not once per call, so retries leave the count unchanged.
  EXPECT_EQ(rig_.events.Values(kStateTransfer).size(), kReportCount);
  EXPECT_EQ(rig_.events.Pauses().size(), 10 + 101 + kReportCount) << "no pause between calls";
  EXPECT_NE(rig_.events.Texts().back(), text::kUpgradeFailed);
}

TEST_F(FirmwareUpdaterTest, RemovalMidTransferFailsAndAnUpgradeAfterReplugSucceeds) {
  const uint16_t oldVersion = rig_.keyboard->FirmwareVersion();
  rig_.OnPause([&](milliseconds d, int index) {
    if (d != device::pause::kLoaderData || index != 499) return;
    rig_.keyboard->Unplug();
    // The window has heard of the removal before the next report goes out.
    EXPECT_TRUE(WaitUntil([&] { return rig_.WatchDrained(); }));
  });
  ASSERT_TRUE(rig_.RunUpgrade());

  std::vector<std::string> tail;
  for (const TimelineEntry& e : rig_.events.Entries()) {
    // Reports 492 to 520 would all show 33, so the list restarts at each of them; the last one
    // before the removal is report 500, and the tail begins there.
    if (e.Describe() == "event:3:33") tail.clear();  // report 500's progress
    tail.push_back(e.Describe());
  }
  EXPECT_EQ(tail,
            (std::vector<std::string>{"event:3:33", Text(text::kUpgradingFirmware), "pause:3",
                                      "event:0:1", "failure:501:" + Narrow(text::kReasonRemoved),
                                      Text(text::kUpgradeFailed), "event:4:1"}))
      << "the removal is marked as one during the upgrade; report 501 is the one that failed";
  EXPECT_EQ(rig_.keyboard->Mode(), emulator::KeyboardMode::kLoader);
  EXPECT_EQ(rig_.keyboard->FirmwareVersion(), oldVersion);

  // Plugged back, the loader waits for a restart; a second upgrade brings the new firmware.
  rig_.OnPause(nullptr);
  // Cleared before plugging in: the connected events of the first run would otherwise satisfy the
  // wait below at once.
  rig_.events.Clear();
  rig_.keyboard->Plug();
  ASSERT_TRUE(WaitUntil([&] { return !rig_.events.Values(kStateConnected).empty(); }));
  ASSERT_TRUE(rig_.WaitIdle());
  EXPECT_EQ(rig_.keyboard->Phase(), emulator::LoaderPhase::kIdle);
  ASSERT_TRUE(rig_.RunUpgrade());
  ASSERT_TRUE(rig_.WaitForFirmware(kShippedVersion));
  EXPECT_EQ(VersionSeenByANewConnection(rig_), kShippedVersion);
  EXPECT_EQ(rig_.events.Values(kStateTransfer).back(), 100);
}

TEST_F(FirmwareUpdaterTest, ATransferAbandonedWithoutReplugIsRecoveredByTheNextUpgrade) {
  // Another updater restarted the keyboard, sent part of the image and died.
  device::HidDevice previous(device::kUpdaterAttempts, rig_.transport);
  ASSERT_TRUE(previous.Open(kKeyboardVendorId, {kKeyboardProductId}, 1, 7));
  ASSERT_TRUE(device::RestartToLoader(previous));
  // After the restart the keyboard leaves and returns as its loader, so the old handle is opened
  // again only once it is plugged in and ready to receive.
  ASSERT_TRUE(WaitUntil([&] {
    return rig_.keyboard->IsPlugged() &&
           rig_.keyboard->Phase() == emulator::LoaderPhase::kReceiving;
  }));
  ASSERT_TRUE(previous.Open(kKeyboardVendorId, {kKeyboardProductId}, 1, 7));
  const std::vector<FeatureReport> reports = ImageReports(image_);
  // 300 reports are 2,100 of the 20,224 bytes, so the loader is left in the middle of an image.
  for (size_t i = 0; i < 300; ++i) ASSERT_TRUE(previous.SetFeature(reports[i]));
  // The short limit makes the loader give up the abandoned transfer quickly. It is raised again
  // before the real upgrade, which must not be cut off by it.
  rig_.keyboard->SetReceiveTimeout(milliseconds(20));
  ASSERT_TRUE(WaitUntil([&] { return rig_.keyboard->Phase() == emulator::LoaderPhase::kIdle; }));
  rig_.keyboard->SetReceiveTimeout(std::chrono::seconds(10));
  ASSERT_TRUE(rig_.WaitIdle());

  ASSERT_TRUE(rig_.RunUpgrade());
  ASSERT_TRUE(rig_.WaitForFirmware(kShippedVersion));
  // The abandoned transfer does not count as an upgrade; only the completed one does.
  EXPECT_EQ(rig_.keyboard->State().upgrades, 1);
}

TEST_F(FirmwareUpdaterTest, UpgradeRequestsWhileOneIsQueuedOrRunningAddNothing) {
  std::vector<QueueResult> duringCountdown;
  std::vector<bool> busyDuringErase;
  rig_.OnPause([&](milliseconds d, int index) {
    if (d == kCountdownRound && index == 0) {
      // A second click from the window's thread while the upgrade runs.
      std::thread click([&] { duringCountdown.push_back(rig_.updater->QueueJob(kJobUpgrade)); });
      // Joined inside the hook, so the answer is stored before the upgrade goes on and the vector
      // is never used by two threads at once.
      click.join();
    }
    // The keyboard left and came back for its loader: the upgrade still counts as running,
    // so the window keeps refusing to close.
    if (d == kEraseRound && index == 5) busyDuringErase.push_back(rig_.updater->IsBusy());
  });
  EXPECT_EQ(rig_.updater->QueueJob(kJobUpgrade), QueueResult::kQueued);
  // The answer is the same whether the first job is still waiting or has started, as the click
  // during the countdown shows, so this line does not depend on how fast the worker is.
  EXPECT_EQ(rig_.updater->QueueJob(kJobUpgrade), QueueResult::kAlreadyQueued);
  EXPECT_TRUE(rig_.updater->IsBusy());
  ASSERT_TRUE(rig_.WaitIdle());
  ASSERT_TRUE(rig_.WaitForFirmware(kShippedVersion));

  EXPECT_EQ(duringCountdown, std::vector<QueueResult>{QueueResult::kAlreadyQueued});
  EXPECT_EQ(busyDuringErase, std::vector<bool>{true});
  const std::vector<std::wstring> texts = rig_.events.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), std::wstring(text::kLoadingFirmware)), 1);
  const std::vector<ReportLogEntry> sets = rig_.Sets();
  EXPECT_EQ(std::count_if(sets.begin(), sets.end(),
                          [](const ReportLogEntry& e) { return e.bytes == kRestartReport; }),
            1);
}

TEST_F(FirmwareUpdaterTest, JobDataIsLimitedAndUnknownKeysDoNothing) {
  constexpr int kUnknownKey = 7;
  const std::vector<uint8_t> tooLong(1025, 1);
  const std::vector<uint8_t> longest(1024, 1);
  // The key is the same in both calls and only the length differs, so it is the 1,025th byte that
  // causes the refusal. An unknown key is still queued and then has no effect.
  EXPECT_EQ(rig_.updater->QueueJob(kUnknownKey, tooLong), QueueResult::kRefused);
  EXPECT_EQ(rig_.updater->QueueJob(kUnknownKey, longest), QueueResult::kQueued);
  ASSERT_TRUE(rig_.WaitIdle());
  EXPECT_TRUE(rig_.events.Entries().empty());
  EXPECT_TRUE(rig_.Sets().empty());
  // The worker ended with the queue and starts again for the next job.
  EXPECT_EQ(rig_.updater->QueueJob(kJobConnected), QueueResult::kQueued);
  ASSERT_TRUE(WaitUntil([&] { return rig_.events.Values(kStateConnected).size() == 1; }));
}

TEST_F(FirmwareUpdaterTest, ARemovalDropsTheJobsThatHaveNotStarted) {
  // The connected job is held in its event while an upgrade is queued behind it.
  std::mutex mutex;
  std::condition_variable cv;
  bool holding = false;
  bool release = false;
  // Blocks the worker inside the connected job's event. wait_for gives up the mutex while it
  // waits, so the test can take it, and the ten seconds keep a failing test from hanging.
  rig_.events.OnEvent([&](const TimelineEntry& e) {
    if (e.state != kStateConnected) return;
    std::unique_lock lock(mutex);
    holding = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
  });
  EXPECT_EQ(rig_.updater->QueueJob(kJobConnected), QueueResult::kQueued);
  {
    std::unique_lock lock(mutex);
    // The connected job must have started before the removal is reported; while still waiting it
    // would be dropped along with the upgrade.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
  }
  EXPECT_EQ(rig_.updater->QueueJob(kJobUpgrade), QueueResult::kQueued);

  // Only the notice is given and the emulated keyboard stays plugged in, which is why the
  // connected job queued at the end can still report a connection.
  rig_.updater->OnDeviceRemoval(L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col07#kbsim#{x}");
  EXPECT_TRUE(rig_.updater->IsBusy()) << "the connected job still runs";
  {
    std::lock_guard lock(mutex);
    // Changed under the mutex so that the worker cannot check the flag, miss the change and then
    // sleep through the notification.
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(rig_.WaitIdle());
  // The hook refers to locals of this test, which end before the rig does, so it is taken off
  // while the worker is idle.
  rig_.events.OnEvent(nullptr);
  EXPECT_TRUE(rig_.events.Texts().empty()) << "the upgrade never started";
  // A job queued afterwards runs as usual.
  EXPECT_EQ(rig_.updater->QueueJob(kJobConnected), QueueResult::kQueued);
  ASSERT_TRUE(WaitUntil([&] { return rig_.events.Values(kStateConnected).size() == 2; }));
}

TEST(FirmwareUpdaterDevice, ConnectionFollowsTheKeyboardsVendorInterfaceOnly) {
  UpdaterRig rig;
  rig.keyboard->Unplug();
  ASSERT_TRUE(rig.WaitIdle());
  rig.events.Clear();
  rig.updater->Initialise();
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_FALSE(rig.updater->IsDeviceOpen());
  EXPECT_EQ(rig.events.Described([](const TimelineEntry&) { return true; }),
            std::vector<std::string>{"event:0:0"});

  // Each of the keyboard's interfaces arrives and reopens it, so there may be several.
  rig.keyboard->Plug();
  ASSERT_TRUE(WaitUntil([&] { return !rig.events.Values(kStateConnected).empty(); }));
  // Late events from the other interfaces must be in before the clearing below, or they would show
  // up in the first case.
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_TRUE(rig.updater->IsDeviceOpen());
  rig.events.Clear();

  struct Case {
    const wchar_t* path;
    bool arrival;
    std::vector<std::string> events;
  };
  // A removal counts only for interface 1, collection 7, in upper or lower case; the keyboard's
  // other interfaces and other devices are ignored. An arrival counts for any interface of the
  // keyboard, here interface 0. The cases run in order on one rig.
  const std::vector<Case> cases = {
      {L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_01&col01#kbsim#{x}", false, {}},
      {L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_00#kbsim#{x}", false, {}},
      {L"\\\\?\\hid#vid_046d&pid_c077&mi_01&col07#other#{x}", false, {}},
      {L"\\\\?\\HID#VID_1A2C&PID_8B03&MI_01&COL07#kbsim#{x}", false, {"event:0:0"}},
      {L"\\\\?\\hid#vid_046d&pid_c077#other#{x}", true, {}},
      {L"\\\\?\\hid#vid_1a2c&pid_8b03&mi_00#kbsim#{x}", true, {"event:1:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
    if (c.arrival) {
      rig.updater->OnDeviceArrival(c.path);
    } else {
      rig.updater->OnDeviceRemoval(c.path);
    }
    // The notices are answered by queued jobs, so the events are complete only when the updater is
    // idle again.
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_EQ(rig.events.Described([](const TimelineEntry&) { return true; }), c.events);
    rig.events.Clear();
  }
}

}  // namespace
}  // namespace kestrava::updater
