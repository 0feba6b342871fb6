#include "updater/firmware_updater.h"

#include <algorithm>
#include <optional>

#include "core/diagnostics.h"
#include "device/exchange_lock.h"
#include "device/hid_discovery.h"
#include "device/keyboard_protocol.h"
#include "device/pause.h"
#include "device/upgrade_lock.h"
#include "platform/named_lock.h"
#include "platform/precise_timers.h"
#include "updater/failure_reason.h"
#include "updater/upgrade_texts.h"

namespace kestrava::updater {
namespace {

// Progress of the erase wait: round i of 101 shows i / 10 + 10, so 10 to 20.
constexpr double kEraseProgressStep = 0.1;
constexpr int kEraseProgressStart = 10;
// Progress of the transfer: the percentage of the range sent, mapped onto 20 to 100.
constexpr double kTransferProgressScale = 0.8;
constexpr int kTransferProgressStart = 20;
constexpr int kPercent = 100;

// The worker's user lock for one scope.
class UserLock {
 public:
  explicit UserLock(WorkerThread& worker) : worker_(worker) { worker_.Lock(); }
  ~UserLock() { worker_.Unlock(); }
  UserLock(const UserLock&) = delete;
  UserLock& operator=(const UserLock&) = delete;

 private:
  WorkerThread& worker_;
};

// Gives the image back on every way out of the upgrade once it was loaded.
class LoadedImage {
 public:
  explicit LoadedImage(FirmwareResource& firmware) : firmware_(firmware) {}
  ~LoadedImage() { firmware_.Release(); }
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;

 private:
  FirmwareResource& firmware_;
};

bool IsKeyboardVendorInterface(const std::wstring& path) {
  const std::optional<device::HidPathIds> ids = device::ParseHidPath(path);
  return ids && ids->vid == kKeyboardVendorId && ids->pid == kKeyboardProductId &&
         ids->interfaceNumber == kKeyboardInterface && ids->subdevice == kKeyboardCollection;
}

bool NamesAnotherDevice(const std::wstring& path) {
  const std::optional<device::HidPathIds> ids = device::ParseHidPath(path);
  return ids && (ids->vid != kKeyboardVendorId || ids->pid != kKeyboardProductId);
}

}  // namespace

FirmwareUpdater::FirmwareUpdater(UpgradeEventSink& events, FirmwareResource& firmware,
                                 WarningBox& warnings,
                                 std::shared_ptr<platform::HidTransport> transport)
    : events_(events),
      firmware_(firmware),
      warnings_(warnings),
      device_(device::kUpdaterAttempts, transport, device::DeviceStrings::kSkip),
      upgradeLockName_(device::UpgradeLockName(transport.get())) {
  // Thousands of 3 ms pauses: the lateness the system allows itself on each sleep adds up.
  worker_.SetCallbacks(
      this, [this](void*) { ProcessJob(); }, [](void*) { platform::UsePreciseTimers(); });
}

FirmwareUpdater::~FirmwareUpdater() {
  // The worker uses the device and the sink: it must end before they go.
  std::lock_guard control(control_);
  worker_.Stop(true);
}

void FirmwareUpdater::Initialise() {
  if (OpenKeyboard()) {
    QueueJob(kJobConnected);
  } else {
    events_.RaiseProgress(kStateDisconnected, 0);
  }
}

bool FirmwareUpdater::OpenKeyboard() {
  const bool opened = device_.Open(kKeyboardVendorId, {kKeyboardProductId}, kKeyboardInterface,
                                   kKeyboardCollection, device::kDefaultAccessMode);
  if (opened) removed_ = false;
  return opened;
}

bool FirmwareUpdater::OnDeviceArrival(const std::wstring& path) {
  // A reopen drops the handle for a moment; another device plugged in during a transfer
  // must not cost the report that goes out in that moment.
  if (NamesAnotherDevice(path)) return false;
  if (!OpenKeyboard()) return false;
  if (IsUpgrading()) {
    // The keyboard back as its loader, or with its new firmware: the upgrade holds the worker,
    // and a connected job queued behind it would replace the upgrade's last word (its failure
    // text) with the invitation to upgrade.
    events_.RaiseProgress(kStateConnected, kDuringUpgrade);
  } else {
    QueueJob(kJobConnected);
  }
  return true;
}

void FirmwareUpdater::OnDeviceRemoval(const std::wstring& path) {
  if (!IsKeyboardVendorInterface(path)) return;
  removed_ = true;
  ++removals_;
  events_.RaiseProgress(kStateDisconnected, IsUpgrading() ? kDuringUpgrade : 0);
  std::lock_guard control(control_);
  UserLock lock(worker_);
  // Jobs not yet started were meant for the keyboard that left: a connection it no longer
  // has, or an upgrade that would start on its own at the next arrival. A job in progress
  // finishes on its own: the upgrade expects the keyboard to leave when it restarts, and a
  // removal in mid-transfer makes its next report fail.
  jobs_.erase(jobActive_ ? jobs_.begin() + 1 : jobs_.begin(), jobs_.end());
  if (!jobActive_) worker_.Stop(false);
}

QueueResult FirmwareUpdater::QueueJob(int key, std::span<const uint8_t> data) {
  if (data.size() > kMaxJobLength) return QueueResult::kRefused;
  std::lock_guard control(control_);
  QueueResult result = QueueResult::kQueued;
  bool stopping = false;
  {
    UserLock lock(worker_);
    const bool queued =
        std::any_of(jobs_.begin(), jobs_.end(), [key](const Job& job) { return job.key == key; });
    if (queued) {
      result = QueueResult::kAlreadyQueued;
    } else {
      jobs_.push_back(Job{key, std::vector<uint8_t>(data.begin(), data.end())});
    }
    worker_.Start(this);
    stopping = !worker_.IsRunning();
  }
  if (stopping) {
    // The thread was told to stop and takes no further job, so it ends at once; a fresh one
    // serves the queue instead of leaving the job to the next event.
    worker_.Stop(true);
    worker_.Start(this);
  }
  return result;
}

bool FirmwareUpdater::StopRequested() { return !worker_.IsRunning(); }

void FirmwareUpdater::ProcessJob() {
  Job job;
  {
    UserLock lock(worker_);
    if (StopRequested()) return;
    if (jobs_.empty()) {
      worker_.Stop(false);  // the thread ends after this call
      return;
    }
    job = jobs_.front();
    jobActive_ = true;
  }
  switch (job.key) {
    case kJobConnected:
      if (device::UpgradeRunsElsewhere(upgradeLockName_)) {
        // Another updater has the keyboard: the invitation to upgrade would be wrong.
        events_.RaiseProgress(kStateConnected, kDuringUpgrade);
        events_.RaiseText(text::kAnotherUpgradeRunning);
      } else {
        events_.RaiseProgress(kStateConnected, 0);
      }
      break;
    case kJobUpgrade:
      // However the upgrade ended, the window learns that it is over and offers what fits.
      events_.RaiseProgress(kStateUpgradeEnded, Upgrade());
      break;
    default:
      break;
  }
  UserLock lock(worker_);
  jobs_.erase(jobs_.begin());
  jobActive_ = false;
}

bool FirmwareUpdater::SendReport(const device::FeatureReport& report, int calls) {
  // Another program of ours in the middle of a command with its replies must finish first: a
  // report of ours between its request and its reply would take that reply from it.
  device::ExchangeLock exchange(device_);
  for (int call = 0; call < calls; ++call) {
    if (device_.SetFeature(report)) return true;
  }
  return false;
}

void FirmwareUpdater::ReportFailure(const UpgradeFailure& failure, int calls) {
  if (failure.phase == UpgradePhase::kRestart) {
    WarnPrint(L"update: the restart into the loader (after the countdown) failed: %ls\n",
              failure.reason.c_str());
  } else {
    WarnPrint(L"update: image report %d of %d (image transfer) failed %d times: %ls\n",
              failure.report, failure.reports, calls, failure.reason.c_str());
  }
  events_.RaiseFailure(failure);
}

UpgradeOutcome FirmwareUpdater::Upgrade() {
  // Held for the whole upgrade: the keyboard leaves and comes back as its loader, and every other
  // program of ours must stay off it until the last report.
  const platform::NamedLock upgrading(upgradeLockName_, std::try_to_lock);
  if (!upgrading.OwnsLock()) {
    WarnPrint(L"update: another program is upgrading the keyboard; nothing sent\n");
    events_.RaiseText(text::kAnotherUpgradeRunning);
    return kUpgradeRefused;
  }
  // Cleared before the first text: the window drops the texts that reach it while an upgrade
  // shows as completed.
  completed_ = false;
  removals_ = 0;
  expectedRemovals_ = 0;
  events_.RaiseText(text::kLoadingFirmware);

  if (!firmware_.Find()) {
    warnings_.ShowWarning(text::kImageNotFound);
    events_.RaiseText(text::kFailedToLoadFirmware);
    return kUpgradeFailed;
  }
  const bool loaded = firmware_.Load();
  if (!loaded) warnings_.ShowWarning(text::kImageNotLoadable);
  std::optional<LoadedImage> release;
  if (loaded) release.emplace(firmware_);
  const uint8_t* data = loaded ? firmware_.Lock() : nullptr;
  const size_t size = firmware_.Size();
  if (size == 0) warnings_.ShowWarning(text::kImageSizeUnknown);
  if (!data || size < kMinimumImageSize) {
    WarnPrint(L"update: the firmware image this program carries is unusable (%zu bytes)\n", size);
    events_.RaiseText(text::kFailedToLoadFirmware);
    return kUpgradeFailed;
  }
  const std::span<const uint8_t> range =
      std::span(data, size).subspan(kImageSendStart, kImageSendLength);

  events_.RaiseText(text::kRestartingChip);
  for (int i = 0; i < kCountdownRounds; ++i) {
    events_.RaiseProgress(kStatePreparing, i);
    device::Pause(kCountdownRound);
  }

  if (!SendReport(device::RestartToLoaderReport(), kRestartCalls)) {
    ReportFailure({UpgradePhase::kRestart, 0, kImageReports,
                   ReportFailureReason(device_, removed_, removals_ > 0)},
                  kRestartCalls);
    events_.RaiseText(text::kRestartChipFailed);
    return kUpgradeFailed;
  }

  expectedRemovals_ = 1;
  // The keyboard erases on its own meanwhile; nothing is sent.
  for (int i = 0; i < kEraseRounds; ++i) {
    events_.RaiseText(text::kErasingFirmware);
    events_.RaiseProgress(kStatePreparing,
                          static_cast<int>(i * kEraseProgressStep + kEraseProgressStart));
    device::Pause(kEraseRound);
  }

  events_.RaiseText(text::kStartUpgrading);
  size_t sent = 0;
  int reports = 0;
  while (sent < kImageSendLength) {
    // The last report carries what is left of the range, padded with 0xFF.
    const size_t count = std::min(kImagePieceSize, kImageSendLength - sent);
    if (!SendReport(device::LoaderDataReport(range.subspan(sent, count)), kImageReportCalls)) {
      ReportFailure({UpgradePhase::kTransfer, reports + 1, kImageReports,
                     ReportFailureReason(device_, removed_, removals_ > expectedRemovals_)},
                    kImageReportCalls);
      events_.RaiseText(text::kUpgradeFailed);
      return kUpgradeFailed;
    }
    ++reports;
    sent += kImagePieceSize;
    const int percent = static_cast<int>(kImagePieceSize * kPercent * static_cast<size_t>(reports) /
                                         kImageSendLength);
    events_.RaiseProgress(kStateTransfer, static_cast<int>(percent * kTransferProgressScale +
                                                           kTransferProgressStart));
    events_.RaiseText(text::kUpgradingFirmware);
    device::Pause(device::pause::kLoaderData);
  }
  return kUpgradeDone;
}

bool FirmwareUpdater::IsBusy() { return worker_.IsRunning(); }

bool FirmwareUpdater::IsUpgrading() {
  UserLock lock(worker_);
  return jobActive_ && !jobs_.empty() && jobs_.front().key == kJobUpgrade;
}

bool FirmwareUpdater::IsDeviceOpen() const { return device_.IsOpen(); }

bool FirmwareUpdater::Completed() const { return completed_; }

void FirmwareUpdater::MarkCompleted() { completed_ = true; }

}  // namespace kestrava::updater
