// The configuration program's controller of the keyboard: it owns the keyboard's HID device and
// a profile model registered with force, turns the window's writes into reports, and writes
// what it learns from the keyboard (connection, version, active profile, key tables) back. It
// also owns the music capture, the macro files, the macro transfer and PC-side key playback.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/profile_model.h"
#include "core/worker_thread.h"
#include "device/hid_device.h"
#include "device/keyboard_protocol.h"
#include "driver/upgrade_wait.h"
#include "lighting/music_capture.h"
#include "lighting/music_step.h"
#include "macro/macro_files.h"
#include "macro/macro_transfer.h"
#include "macro/pc_playback.h"
#include "platform/key_injection.h"

namespace kestrava::driver {

// What the program provides; anything left empty gets the system's own.
struct DriverServiceParts {
  std::shared_ptr<platform::HidTransport> transport;  // the process transport
  std::unique_ptr<lighting::MusicCapture> capture;    // loopback of what the PC plays
  macro::TransferMessageBox* messageBox = nullptr;    // a console line (no window yet)
  std::shared_ptr<platform::KeyInjection> injection;  // the system's synthetic keys
};

class DriverService {
 public:
  // folder: the program's folder, with "config.xml". The macro files live where the user's files
  // do (UserFilesFolder): beside it, or in the user's configuration folder.
  explicit DriverService(std::filesystem::path folder, DriverServiceParts parts = {});
  ~DriverService();
  DriverService(const DriverService&) = delete;
  DriverService& operator=(const DriverService&) = delete;

  ProfileModel& Model() { return model_; }
  device::HidDevice& Device() { return device_; }

  // Reads both key tables into "recorded.keys" and "single.keys"; the result also carries the
  // active profile and the counts in use. Runs on the notifier thread under the handler lock.
  device::KeyTables ReadKeyTablesIntoModel();

  // One captured audio block, on the capture thread: the music step, which sends a music frame
  // under the notifier's handler lock.
  void OnMusicSamples(const int16_t* samples, size_t count, int blockAlign, int bitsPerSample,
                      int channels);

 private:
  // Property handlers; (tag, values, count, param) as every handler.
  void OnSysInit(int tag, const int* values, int count, int param);
  void OnHidInserted(int tag, const bool* values, int count, int param);
  void OnFactoryReset(int tag, const bool* values, int count, int param);
  void OnDeviceChanged(int tag, const std::wstring* values, int count, int param);
  void OnModeChanged(int tag, const void* values, int count, int param);
  void OnProfileSelected(int tag, const int* values, int count, int param);
  void OnStartRecord(int tag, const bool* values, int count, int param);

  void BindHandlers();
  // The result of a macro file's save. A failure is told on standard error and, with a window,
  // in a message box, once: again only after a save of that file has succeeded. One box for
  // both files while either fails.
  void ReportSave(std::atomic<bool>& failing, const platform::FileReplaceResult& saved);
  // Opens the configured keyboard; an interface that is there but cannot be opened is told.
  bool OpenConfigured();
  // One line on standard error for a failure decided here, with the device's reason. A command
  // to a keyboard that is not connected is no news: the window shows "Disconnected".
  void WarnFailure(const wchar_t* what) const;
  void WarnCommandFailure(const wchar_t* what) const;
  // Closes the keyboard and tells the window it is gone.
  void Disconnected();
  void StoreActiveProfile();

  // The keyboard's active profile (0 to 2) as last learnt, while connected; "mode.gp.sel" holds
  // it, and the window's selector shows it. Lighting commands and music frames name no profile:
  // the keyboard applies them to its active one.
  std::optional<int> KnownActiveProfile() const;
  // The keyboard said which profile is active: the selector shows it; nothing is sent.
  void AdoptActiveProfile(int profile);
  // Makes the profile active on the keyboard and reads its slot tables, as the selector does.
  void SelectActiveProfile(int profile);
  // The profile in "mode.gp.sel" made active again, as if the user had chosen it: what a
  // refused assignment leaves on the keyboard is read back into the model.
  void ReselectActiveProfile();
  // Asks the keyboard for its active profile; when its own key changed it, adopts it and reads
  // that profile's tables.
  void ConfirmActiveProfile();
  // The capture runs while the active profile's selected mode is its music mode.
  void FollowMusicOfActiveProfile();
  // An ExecutionMode: where assigned keys are carried out.
  int CurrentExecutionMode() const { return model_.executionMode.Get(0); }
  // True once destruction has begun; handlers then do nothing. Checked under the handler lock,
  // which the destructor takes when it sets the flag.
  bool Closing() const { return closing_.load(std::memory_order_acquire); }

  std::unique_ptr<macro::TransferMessageBox> consoleMessageBox_;
  macro::TransferMessageBox* windowMessageBox_;  // null without a window
  std::unique_ptr<lighting::MusicCapture> capture_;
  device::HidDevice device_;
  std::filesystem::path folder_;
  const std::filesystem::path userFilesFolder_;
  macro::MacroFiles macroFiles_{userFilesFolder_};
  WorkerThread playbackWorker_{"playback"};
  macro::PcPlayback playback_;
  macro::MacroTransfer transfer_;
  lighting::MusicStep musicStep_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> paramsSaveFailing_{false};
  std::atomic<bool> groupsSaveFailing_{false};
  // Whether "mode.gp.sel" holds what the keyboard last said of its active profile, in this
  // connection.
  std::atomic<bool> activeProfileKnown_{false};
  // Counts the successful opens of the keyboard; the connection sequence runs once per open. A
  // removal and an arrival in quick succession deliver "hid.inserted" twice, and the service's
  // own handler reads its current value, true both times.
  std::atomic<uint64_t> opens_{0};
  uint64_t sequencedOpen_ = 0;  // on the notifier thread
  // Last, so that it is destroyed first: its handlers use the members above, and a delivery
  // still queued at shutdown may reach one of its properties while they are being destroyed.
  ProfileModel model_;
  // After the model: its callback writes the model, and it ends (stopping its thread) first.
  UpgradeWait upgradeWait_;
};

}  // namespace kestrava::driver
