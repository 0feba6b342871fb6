// Carrying out assignments on the PC: the hook callback swallows the keys that have an
// assignment and replaces them with synthetic key events, sent at once for single keys and
// queued for macros and key combinations, which the playback worker sends with their delays.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/model_records.h"
#include "core/os_mutex.h"
#include "core/profile_model.h"
#include "core/worker_thread.h"
#include "device/hid_device.h"
#include "platform/key_injection.h"
#include "platform/keyboard_hook_service.h"

namespace kestrava::macro {

// Media-key codes from this value up stand for actions of the PC rather than keys: their key
// is swallowed and nothing is sent.
inline constexpr int kFirstPcActionCode = 10000;
// The longest pause the player makes after an event; the keyboard's own encoding stops there
// too, and a negative delay read from a file would otherwise stall the queue.
inline constexpr std::chrono::milliseconds kLongestPlaybackDelay{31000};

class PcPlayback {
 public:
  // Waits out the delay after a played event. Tests put in one that records the delays.
  using DelayWait = std::function<void(std::chrono::milliseconds delay)>;

  // model: the driver service's model ("record.params", "record.group", "function.key").
  // device: only asked whether it is open. worker: its user lock guards the play queue, and it
  // is woken for every queued event. injection null: the system's. wait empty: the real clock,
  // cut short by Stop.
  PcPlayback(ProfileModel& model, const device::HidDevice& device, WorkerThread& worker,
             std::shared_ptr<platform::KeyInjection> injection = nullptr, DelayWait wait = {});
  PcPlayback(const PcPlayback&) = delete;
  PcPlayback& operator=(const PcPlayback&) = delete;

  // The hook callback; true swallows the event. Runs on the hook's thread.
  bool OnKeyPlayback(const platform::KeyEvent& event);
  // One turn of the playback worker: sends the first queued event, waits its delay, drops it.
  void PlaybackTick();
  // The worker's work check: it sleeps while this is false.
  bool HasQueuedEvents();

  // Shutdown: empties the queue and cuts short a delay in progress.
  void Stop();
  std::vector<RecordItem> QueuedEvents();

 private:
  bool PlayFunctionKey(const platform::KeyEvent& event, const RecordGroup& group);
  void Enqueue(const RecordItem& item);
  // A synthetic event of the key with this usage; our own hook lets it pass.
  void SendKey(int usage, bool release);
  void Wait(std::chrono::milliseconds delay);

  ProfileModel& model_;
  const device::HidDevice& device_;
  WorkerThread& worker_;
  const std::shared_ptr<platform::KeyInjection> injection_;
  const DelayWait wait_;
  std::deque<RecordItem> queue_;  // guarded by the worker's user lock
  // The last press queued for a key combination; only the hook's thread uses it.
  RecordItem lastQueuedPress_;
  std::atomic<bool> stopping_{false};
  Mutex stopMutex_;  // orders the stop against a delay about to be waited out
  std::condition_variable_any stopped_;
};

}  // namespace kestrava::macro
