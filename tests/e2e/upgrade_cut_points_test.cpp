// The keyboard pulled at each point of an upgrade, against the kbsim daemon in a process of its
// own: the upgrade drives the daemon's keyboard through its socket and follows its arrivals and
// removals, as the updater does. Whatever the point, and whether the keyboard comes back or not,
// the job ends with the text for that case and the report that failed, and the next upgrade,
// from the loader where the keyboard was left, brings the new firmware. A fast sleeper stands in
// for the upgrade's long waits; the daemon keeps its own timing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/keyboard_protocol.h"
#include "device/pause.h"
#include "emulator/sim_transport.h"
#include "tests/emulator/kbsim_process.h"
#include "tests/support/updater_rig.h"
#include "tests/support/wait_until.h"
#include "updater/firmware_updater.h"
#include "updater/memory_firmware_resource.h"
#include "updater/upgrade_texts.h"

namespace kestrava::updater {
namespace {

using emulator::testing::KbsimProcess;
using emulator::testing::TempDir;
using std::chrono::milliseconds;
using testing::TimelineEntry;
using testing::WaitUntil;

constexpr milliseconds kLimit{10000};

struct Cut {
  const char* where;
  milliseconds pause;  // the pull happens at this pause of the upgrade...
  int index;           // ...the index-th of its length
  bool back;           // plugged in again (once the updater saw it go) or left out
  UpgradeOutcome outcome;
  const wchar_t* text;  // the last state text of the job
  int failedReport;     // the failure's report: 0 the restart, -1 no failure
  const wchar_t* reason = nullptr;
};

class UpgradeCutTest : public ::testing::Test {
 protected:
  UpgradeCutTest()
      : sleeper_([this](milliseconds d) { OnPause(d); }),
        daemon_(KbsimProcess::Start(dir_.path() + "/kbsim.sock",
                                    {"--version", "0025", "--erase-ms", "0"})) {
    SetDiagnosticsEnabled(false);
  }

  void Start() {
    transport_ = emulator::ConnectSimTransport(daemon_->socket());
    updater_ = std::make_unique<FirmwareUpdater>(events_, firmware_, warnings_, transport_);
    watch_ = emulator::WatchSim(daemon_->socket(),
                                [this](platform::DeviceEvent event, const std::wstring& path) {
                                  if (event == platform::DeviceEvent::kArrival) {
                                    updater_->OnDeviceArrival(path);
                                    ++arrivalsHandled_;
                                  } else {
                                    updater_->OnDeviceRemoval(path);
                                    ++removalsHandled_;
                                  }
                                });
    updater_->Initialise();
  }

  ~UpgradeCutTest() override {
    watch_.reset();
    updater_.reset();
  }

  std::string State() const { return daemon_->Ctl({"state"}).out; }
  bool StateHas(const std::string& text) const { return State().find(text) != std::string::npos; }
  int Count(int state) const { return static_cast<int>(events_.Values(state).size()); }
  bool Idle() const { return !updater_->IsBusy(); }

  // Pulls the keyboard and waits until the updater saw it go; plugs it back when asked.
  void Pull(bool back) {
    // During its restart the keyboard is away already; pulled then, it stays away.
    const bool plugged = StateHas("\"plugged\": true");
    const int removals = Count(kStateDisconnected);
    daemon_->Ctl({"unplug"});
    if (plugged) {
      EXPECT_TRUE(WaitUntil([&] { return Count(kStateDisconnected) > removals; }, kLimit));
    }
    if (!back) return;
    PlugAndWait();
  }

  // Plugs the keyboard in and waits until the updater has handled the arrival of every interface.
  bool PlugAndWait() {
    daemon_->Ctl({"plug"});
    return WaitBack();
  }
  // The keyboard is in, and the updater has handled every arrival and removal so far: each
  // interface that left has come back.
  bool WaitBack() {
    return WaitUntil(
        [&] { return StateHas("\"plugged\": true") && arrivalsHandled_ == removalsHandled_; },
        kLimit);
  }

  void OnPause(milliseconds d) {
    int index;
    {
      std::lock_guard lock(mutex_);
      index = counts_[d.count()]++;
    }
    if (cut_ && d == cut_->pause && index == cut_->index) {
      const Cut* cut = cut_;
      cut_ = nullptr;
      pulledAway_ = !cut->back;
      Pull(cut->back);
    }
    // The real erase wait covers the keyboard's return as its loader and the updater opening it.
    if (d == kEraseRound && index == 0 && !pulledAway_ && !cutBeforeLoader_) {
      EXPECT_TRUE(WaitUntil([&] { return removalsHandled_ > removalsBefore_; }, kLimit));
      EXPECT_TRUE(WaitBack());
    }
  }

  void Arm(const Cut* cut) {
    std::lock_guard lock(mutex_);
    counts_.clear();
    cut_ = cut;
    removalsBefore_ = removalsHandled_.load();
    pulledAway_ = false;
    cutBeforeLoader_ = cut && cut->pause == kEraseRound && cut->index == 0;
  }

  TempDir dir_;
  device::ScopedSleeper sleeper_;
  std::unique_ptr<KbsimProcess> daemon_;
  MemoryFirmwareResource firmware_{testing::ShippedImage()};
  testing::Timeline events_;
  testing::RecordingWarningBox warnings_;
  std::shared_ptr<platform::HidTransport> transport_;
  std::unique_ptr<FirmwareUpdater> updater_;
  std::unique_ptr<platform::DeviceWatch> watch_;

  std::mutex mutex_;
  std::map<int64_t, int> counts_;
  const Cut* cut_ = nullptr;
  std::atomic<bool> pulledAway_{false};
  std::atomic<bool> cutBeforeLoader_{false};
  std::atomic<int> arrivalsHandled_{0};
  std::atomic<int> removalsHandled_{0};
  std::atomic<int> removalsBefore_{0};
};

TEST_F(UpgradeCutTest, EveryCutEndsTheJobAndTheNextUpgradeCompletesFromTheLoader) {
  const milliseconds kData = device::pause::kLoaderData;
  const wchar_t* const kAway = text::kReasonRemoved;
  const wchar_t* const kBack = text::kReasonReplugged;
  const Cut cuts[] = {
      {"countdown", kCountdownRound, 4, false, kUpgradeFailed, text::kRestartChipFailed, 0, kAway},
      // Back before the restart is sent: the restart reaches it, and the upgrade goes on.
      {"countdown", kCountdownRound, 4, true, kUpgradeDone, text::kUpgradingFirmware, -1},
      {"restart", kEraseRound, 0, false, kUpgradeFailed, text::kUpgradeFailed, 1, kAway},
      // Pulled while it restarts, the loader's return may or may not be seen first: either reason.
      {"restart", kEraseRound, 0, true, kUpgradeFailed, text::kUpgradeFailed, 1, nullptr},
      {"erase wait", kEraseRound, 50, false, kUpgradeFailed, text::kUpgradeFailed, 1, kAway},
      {"erase wait", kEraseRound, 50, true, kUpgradeFailed, text::kUpgradeFailed, 1, kBack},
      {"first report", kData, 0, false, kUpgradeFailed, text::kUpgradeFailed, 2, kAway},
      {"first report", kData, 0, true, kUpgradeFailed, text::kUpgradeFailed, 2, kBack},
      {"middle report", kData, 1444, false, kUpgradeFailed, text::kUpgradeFailed, 1446, kAway},
      {"middle report", kData, 1444, true, kUpgradeFailed, text::kUpgradeFailed, 1446, kBack},
      {"last report", kData, 2888, false, kUpgradeFailed, text::kUpgradeFailed, 2890, kAway},
      {"last report", kData, 2888, true, kUpgradeFailed, text::kUpgradeFailed, 2890, kBack},
  };
  ASSERT_TRUE(daemon_);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Count(kStateConnected) == 1 && Idle(); }, kLimit));
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(std::string(cut.where) + (cut.back ? ", back" : ", away"));
    daemon_->Ctl({"version", "0025"});
    events_.Clear();
    Arm(&cut);
    ASSERT_EQ(updater_->QueueJob(kJobUpgrade), QueueResult::kQueued);
    ASSERT_TRUE(WaitUntil([&] { return Count(kStateUpgradeEnded) == 1 && Idle(); }, kLimit * 3));
    EXPECT_EQ(events_.Values(kStateUpgradeEnded), std::vector<intptr_t>{cut.outcome});
    EXPECT_EQ(events_.Texts().back(), cut.text);
    std::vector<std::string> failures = events_.Described([](const TimelineEntry& e) {
      return e.state == kStateFailure && e.kind == TimelineEntry::Kind::kEvent;
    });
    if (cut.failedReport < 0) {
      EXPECT_TRUE(failures.empty());
    } else {
      ASSERT_EQ(failures.size(), 1u);
      const std::string prefix = "failure:" + std::to_string(cut.failedReport) + ":";
      EXPECT_EQ(failures[0].rfind(prefix, 0), 0u) << failures[0];
      if (cut.reason) {
        const std::wstring reason(cut.reason);
        EXPECT_EQ(failures[0], prefix + std::string(reason.begin(), reason.end()));
      }
    }

    // Back in (the user plugs it in as the text asks), the keyboard is offered the upgrade again.
    if (!cut.back) {
      daemon_->Ctl({"plug"});
    }
    // After a completed upgrade the keyboard restarts with its new firmware.
    ASSERT_TRUE(WaitBack());
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }, kLimit));
    // Pulled after the restart, it waits in its loader.
    if (cut.pause != kCountdownRound) {
      EXPECT_TRUE(StateHas("\"mode\": \"loader\"")) << State();
    }
    events_.Clear();
    Arm(nullptr);
    ASSERT_EQ(updater_->QueueJob(kJobUpgrade), QueueResult::kQueued);
    ASSERT_TRUE(WaitUntil([&] { return Count(kStateUpgradeEnded) == 1 && Idle(); }, kLimit * 3));
    EXPECT_EQ(events_.Values(kStateUpgradeEnded), std::vector<intptr_t>{kUpgradeDone})
        << ::testing::PrintToString(events_.Described([](const TimelineEntry& e) {
             return e.kind == TimelineEntry::Kind::kEvent && e.state != kStateTransfer &&
                    e.state != kStatePreparing &&
                    (e.state != kStateText || e.text != text::kErasingFirmware);
           }));
    ASSERT_TRUE(WaitUntil(
        [&] { return StateHas("\"mode\": \"firmware\"") && StateHas("\"plugged\": true"); },
        kLimit));
    const std::string state = State();
    EXPECT_NE(state.find("\"firmwareVersion\": 267,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"imageCheck\": \"passed\","), std::string::npos) << state;
    ASSERT_TRUE(WaitBack());
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }, kLimit));
  }
}

}  // namespace
}  // namespace kestrava::updater
