// The updater without its window against the in-process emulated keyboard: the device watch
// forwards arrivals and removals as the window does, events and pauses land on one timeline,
// and a fast sleeper records each pause instead of waiting. During the erase wait the fast
// sleeper waits (bounded) for what the real pauses cover: the keyboard back as its loader and
// every arrival handled.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "device/pause.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "platform/device_watch.h"
#include "tests/support/wait_until.h"
#include "updater/firmware_updater.h"
#include "updater/memory_firmware_resource.h"
#include "updater/upgrade_event_sink.h"
#include "updater/warning_box.h"

namespace kestrava::testing {

using std::chrono::milliseconds;

// The image the build generated, as the updater ships it (KESTRAVA_FIRMWARE_IMAGE names it).
inline std::vector<uint8_t> ShippedImage() {
  std::ifstream in(KESTRAVA_FIRMWARE_IMAGE, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct TimelineEntry {
  enum class Kind { kEvent, kPause };
  Kind kind = Kind::kEvent;
  int state = 0;
  intptr_t data = 0;
  std::wstring text;  // state -1 with a text
  milliseconds pause{0};
  int64_t micros = 0;  // on the emulator's clock, to place entries among its report log

  // "text:<text>", "failure:<report>:<reason>" (report 0: the restart), "event:<state>:<data>"
  // or "pause:<ms>".
  std::string Describe() const {
    if (kind == Kind::kPause) return "pause:" + std::to_string(pause.count());
    if (state == updater::kStateText) return "text:" + std::string(text.begin(), text.end());
    if (state == updater::kStateFailure) {
      return "failure:" + std::to_string(data) + ":" + std::string(text.begin(), text.end());
    }
    return "event:" + std::to_string(state) + ":" + std::to_string(data);
  }
};

// Every event the updater raises and every pause it asks for, in order.
class Timeline : public updater::UpgradeEventSink {
 public:
  void RaiseProgress(int state, intptr_t data) override {
    TimelineEntry e;
    e.state = state;
    e.data = data;
    if (state == updater::kStateText && data) e.text = reinterpret_cast<const wchar_t*>(data);
    std::function<void(const TimelineEntry&)> hook;
    {
      std::lock_guard lock(mutex_);
      hook = onEvent_;
    }
    Add(e);
    if (hook) hook(e);
  }

  void RaiseFailure(const updater::UpgradeFailure& failure) override {
    TimelineEntry e;
    e.state = updater::kStateFailure;
    e.data = failure.phase == updater::UpgradePhase::kRestart ? 0 : failure.report;
    e.text = failure.reason;
    Add(e);
  }

  // Runs on the raising thread after each event is recorded; a test may hold that thread.
  void OnEvent(std::function<void(const TimelineEntry&)> hook) {
    std::lock_guard lock(mutex_);
    onEvent_ = std::move(hook);
  }

  void RecordPause(milliseconds duration) {
    TimelineEntry e;
    e.kind = TimelineEntry::Kind::kPause;
    e.pause = duration;
    Add(std::move(e));
  }

  std::vector<TimelineEntry> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  std::vector<std::string> Described(const std::function<bool(const TimelineEntry&)>& keep) const {
    std::vector<std::string> out;
    for (const TimelineEntry& e : Entries()) {
      if (keep(e)) out.push_back(e.Describe());
    }
    return out;
  }

  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> out;
    for (const TimelineEntry& e : Entries()) {
      if (e.kind == TimelineEntry::Kind::kEvent && e.state == updater::kStateText) {
        out.push_back(e.text);
      }
    }
    return out;
  }

  // The data of the events of one state, in order.
  std::vector<intptr_t> Values(int state) const {
    std::vector<intptr_t> out;
    for (const TimelineEntry& e : Entries()) {
      if (e.kind == TimelineEntry::Kind::kEvent && e.state == state) out.push_back(e.data);
    }
    return out;
  }

  std::vector<milliseconds> Pauses() const {
    std::vector<milliseconds> out;
    for (const TimelineEntry& e : Entries()) {
      if (e.kind == TimelineEntry::Kind::kPause) out.push_back(e.pause);
    }
    return out;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  void Add(TimelineEntry e) {
    e.micros = emulator::Keyboard::NowMicros();
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(e));
  }

  mutable std::mutex mutex_;
  std::function<void(const TimelineEntry&)> onEvent_;
  std::vector<TimelineEntry> entries_;
};

class RecordingWarningBox : public updater::WarningBox {
 public:
  void ShowWarning(const std::wstring& text) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(text);
  }
  std::vector<std::wstring> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::wstring> shown_;
};

class UpdaterRig {
 public:
  // Runs on the worker thread at each pause: its length and its index among the pauses of
  // that length (0 for the first).
  using PauseHook = std::function<void(milliseconds duration, int index)>;

  enum class Sleep { kFast, kReal };

  explicit UpdaterRig(std::unique_ptr<updater::FirmwareResource> image =
                          std::make_unique<updater::MemoryFirmwareResource>(ShippedImage()),
                      Sleep sleep = Sleep::kFast)
      : firmware(std::move(image)) {
    SetDiagnosticsEnabled(false);  // thousands of enumeration lines say nothing here
    if (sleep == Sleep::kFast) sleeper_.emplace([this](milliseconds d) { OnPause(d); });
    emulator::KeyboardOptions options;
    // With the fast sleeper the loader is back and erased at once, and the sleeper waits for
    // that instead of time; with the real one the keyboard keeps its own timing.
    if (sleep == Sleep::kFast) {
      options.eraseTime = milliseconds(0);
      options.restartTime = milliseconds(1);
    }
    keyboard = std::make_shared<emulator::Keyboard>(options);
    listener_ = keyboard->AddListener([this](bool, const std::vector<std::string>& paths) {
      emitted_ += static_cast<int>(paths.size());
    });
    transport = emulator::InProcessSimTransport(keyboard);
    updater = std::make_unique<updater::FirmwareUpdater>(events, *firmware, warnings, transport);
    watch_ = emulator::WatchInProcess(
        keyboard, [this](platform::DeviceEvent event, const std::wstring& path) {
          if (event == platform::DeviceEvent::kArrival) {
            updater->OnDeviceArrival(path);
          } else {
            updater->OnDeviceRemoval(path);
          }
          ++handled_;
        });
  }

  ~UpdaterRig() {
    watch_.reset();
    updater.reset();
    keyboard->RemoveListener(listener_);
  }

  UpdaterRig(const UpdaterRig&) = delete;
  UpdaterRig& operator=(const UpdaterRig&) = delete;

  void OnPause(PauseHook hook) {
    std::lock_guard lock(hookMutex_);
    hook_ = std::move(hook);
  }

  // Every arrival and removal the keyboard announced has been handled by the updater.
  bool WatchDrained() const { return handled_ == emitted_; }

  // No job queued or running, and no device change left to handle.
  bool WaitIdle(milliseconds limit = std::chrono::seconds(60)) {
    return WaitUntil([&] { return WatchDrained() && !updater->IsBusy(); }, limit);
  }

  // The keyboard is back in its firmware with `version` and the updater has settled.
  bool WaitForFirmware(uint16_t version, milliseconds limit = std::chrono::seconds(60)) {
    return WaitUntil(
        [&] {
          return keyboard->IsPlugged() && keyboard->Mode() == emulator::KeyboardMode::kFirmware &&
                 keyboard->FirmwareVersion() == version && WatchDrained() && !updater->IsBusy();
        },
        limit);
  }

  // Upgrades from start to end; true when the worker became idle again in time.
  bool RunUpgrade() {
    updater->QueueJob(updater::kJobUpgrade);
    return WaitIdle();
  }

  // Reports that reached the keyboard (accepted or not), in order.
  std::vector<emulator::ReportLogEntry> Sets() const {
    std::vector<emulator::ReportLogEntry> sets;
    for (const emulator::ReportLogEntry& e : keyboard->Log()) {
      if (e.direction == emulator::ReportDirection::kSet) sets.push_back(e);
    }
    return sets;
  }

  std::optional<device::ScopedSleeper> sleeper_;  // first in, last out: outlives the worker
  std::shared_ptr<emulator::Keyboard> keyboard;
  std::shared_ptr<platform::HidTransport> transport;
  Timeline events;
  RecordingWarningBox warnings;
  std::unique_ptr<updater::FirmwareResource> firmware;
  std::unique_ptr<updater::FirmwareUpdater> updater;
  // Set when the keyboard did not come back as its loader during the erase wait.
  std::atomic<bool> loaderMissed{false};

 private:
  void OnPause(milliseconds duration) {
    int index = 0;
    PauseHook hook;
    {
      std::lock_guard lock(hookMutex_);
      index = pauseCounts_[duration.count()]++;
      hook = hook_;
    }
    events.RecordPause(duration);
    if (duration == updater::kEraseRound) {
      const bool back = WaitUntil(
          [&] {
            return keyboard->IsPlugged() &&
                   keyboard->Phase() == emulator::LoaderPhase::kReceiving && WatchDrained();
          },
          std::chrono::seconds(10));
      if (!back) loaderMissed = true;
    }
    if (hook) hook(duration, index);
  }

  std::atomic<int> emitted_{0};
  std::atomic<int> handled_{0};
  int listener_ = 0;
  std::mutex hookMutex_;
  PauseHook hook_;
  std::map<int64_t, int> pauseCounts_;
  std::unique_ptr<platform::DeviceWatch> watch_;  // last: it calls into the updater
};

}  // namespace kestrava::testing
