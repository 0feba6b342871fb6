// The updater without its window: the job queue and the worker that runs it, the keyboard's
// device and its arrival and removal, and the upgrade itself (restart into the loader, erase
// wait, the image in 7-byte reports), reporting through an UpgradeEventSink.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/worker_thread.h"
#include "device/hid_device.h"
#include "platform/hid_transport.h"
#include "updater/firmware_resource.h"
#include "updater/upgrade_event_sink.h"
#include "updater/warning_box.h"

namespace kestrava::updater {

// The keyboard's vendor interface; the updater knows it without a settings file.
inline constexpr int kKeyboardVendorId = 0x1A2C;
inline constexpr int kKeyboardProductId = 0x8B03;
inline constexpr int kKeyboardInterface = 1;
inline constexpr int kKeyboardCollection = 7;

// Job keys; any other key is queued like these and does nothing.
inline constexpr int kJobUpgrade = 0;
inline constexpr int kJobConnected = 1;
// Longest data a job may carry.
inline constexpr size_t kMaxJobLength = 1024;

// The part of the image that goes to the loader: its first 4 KiB is the loader's own and is
// not sent, and an image shorter than the end of the range is refused.
inline constexpr size_t kImageSendStart = 0x1000;
inline constexpr size_t kImageSendEnd = 0x5F00;
inline constexpr size_t kImageSendLength = kImageSendEnd - kImageSendStart;  // 20,224
inline constexpr size_t kMinimumImageSize = kImageSendEnd;                   // 24,320
inline constexpr size_t kImagePieceSize = 7;
inline constexpr int kImageReports =
    static_cast<int>((kImageSendLength + kImagePieceSize - 1) / kImagePieceSize);  // 2,890

// The waits of the upgrade: a countdown before the restart, then the loader's erase, which
// the keyboard does on its own while nothing is sent.
inline constexpr int kCountdownRounds = 10;
inline constexpr std::chrono::milliseconds kCountdownRound{1000};
inline constexpr int kEraseRounds = 101;
inline constexpr std::chrono::milliseconds kEraseRound{130};
// The restart report gets a single call; an image report up to four, with no pause between.
inline constexpr int kRestartCalls = 1;
inline constexpr int kImageReportCalls = 4;

struct Job {
  int key = 0;
  std::vector<uint8_t> data;  // a copy of what was queued; the updater's own jobs carry none
};

enum class QueueResult { kQueued, kAlreadyQueued, kRefused };

class FirmwareUpdater {
 public:
  // The sink, image and warning box must outlive the updater. `transport` null means the
  // process transport.
  FirmwareUpdater(UpgradeEventSink& events, FirmwareResource& firmware, WarningBox& warnings,
                  std::shared_ptr<platform::HidTransport> transport = nullptr);
  // Waits for a job in progress: the window only closes when no job runs.
  ~FirmwareUpdater();
  FirmwareUpdater(const FirmwareUpdater&) = delete;
  FirmwareUpdater& operator=(const FirmwareUpdater&) = delete;

  // The window's initialisation: opens the keyboard and queues the connected job, or reports
  // the keyboard as disconnected.
  void Initialise();

  // Device changes, from the device watch. Any arrival reopens the keyboard unless its path
  // names another vendor's or product's device, and reports it connected (through the connected
  // job, or at once with kDuringUpgrade while an upgrade runs); a removal of the keyboard's
  // vendor interface reports it disconnected and drops the jobs that have not started.
  // OnDeviceArrival tells whether it opened the keyboard.
  bool OnDeviceArrival(const std::wstring& path);
  void OnDeviceRemoval(const std::wstring& path);

  // Appends a job unless one with the same key is queued (the one running included) or its
  // data is longer than kMaxJobLength, then makes sure the worker runs. Any thread.
  QueueResult QueueJob(int key, std::span<const uint8_t> data = {});

  // Whether the worker thread runs: jobs are queued or one is in progress. The window refuses
  // to close meanwhile. An upgrade job raises kStateUpgradeEnded as its last event.
  bool IsBusy();
  // Whether an upgrade job is in progress (queued ones not counted).
  bool IsUpgrading();
  // Whether a handle on the keyboard is open (it may be stale after a removal).
  bool IsDeviceOpen() const;
  // Set by the window once the transfer reported 100; cleared when an upgrade starts.
  bool Completed() const;
  void MarkCompleted();

 private:
  void ProcessJob();
  UpgradeOutcome Upgrade();
  // Raises the failure for the window and writes it, with its context, to standard error.
  void ReportFailure(const UpgradeFailure& failure, int calls);
  // Whether the worker was told to stop; asked on the worker thread only.
  bool StopRequested();
  bool OpenKeyboard();
  // Every report of the upgrade leaves from here: up to `calls` calls, no pause between them.
  bool SendReport(const device::FeatureReport& report, int calls);

  UpgradeEventSink& events_;
  FirmwareResource& firmware_;
  WarningBox& warnings_;

  std::vector<Job> jobs_;  // under the worker's user lock
  WorkerThread worker_;
  device::HidDevice device_;
  const std::string upgradeLockName_;
  std::atomic<bool> completed_{false};
  // The keyboard's vendor interface left and has not been opened again since.
  std::atomic<bool> removed_{false};
  // Removals of the vendor interface since the running upgrade began, and how many it expects:
  // one once it has restarted the keyboard into the loader.
  std::atomic<int> removals_{0};
  std::atomic<int> expectedRemovals_{0};
  bool jobActive_ = false;  // under the worker's user lock
  // Serialises the starts and stops that come from outside the worker thread.
  std::mutex control_;
};

}  // namespace kestrava::updater
