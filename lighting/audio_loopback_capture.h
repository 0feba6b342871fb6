// The capture behind the music mode: one thread that polls a loopback source of what the PC
// plays and hands each block of 16-bit samples to its owner, until it is stopped or the
// source goes away.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "lighting/music_capture.h"
#include "platform/audio_loopback.h"

namespace kestrava::lighting {

// The program's source: the WAV file named by KESTRAVA_AUDIO_WAV when that is set (demo,
// tests), otherwise the system's loopback of the default output. nullptr when neither opens.
std::unique_ptr<platform::AudioLoopbackStream> OpenDefaultAudioSource();

class AudioLoopbackCapture : public lighting::MusicCapture {
 public:
  // Opens the source; called on the capture thread at the start of every capture.
  using SourceFactory = std::function<std::unique_ptr<platform::AudioLoopbackStream>()>;

  struct Callbacks {
    // Told the stream's format before the first block.
    std::function<void(const platform::AudioFormat& format)> onFormat;
    // One block: count interleaved 16-bit samples, with the stream's frame size in bytes,
    // bits per sample (16) and channel count.
    std::function<void(const int16_t* samples, size_t count, int blockAlign, int bitsPerSample,
                       int channels)>
        onSamples;
    // The capture loop has ended, by request or because the source failed.
    std::function<void()> onEnd;
  };

  static constexpr std::chrono::milliseconds kDefaultPollPeriod{100};

  explicit AudioLoopbackCapture(SourceFactory source = OpenDefaultAudioSource,
                                std::chrono::milliseconds pollPeriod = kDefaultPollPeriod);
  // Stops and waits for the thread (StopAndWait).
  ~AudioLoopbackCapture() override;
  AudioLoopbackCapture(const AudioLoopbackCapture&) = delete;
  AudioLoopbackCapture& operator=(const AudioLoopbackCapture&) = delete;

  // A capture takes the callbacks that were set when it started.
  void SetCallbacks(Callbacks callbacks);

  // Starts a capture unless one runs. A capture that was stopped but whose thread has not yet
  // ended is followed by a new one, whose thread first waits for the old thread to end: the
  // caller (a property handler holding the notifier's handler lock) never waits for a block
  // that itself waits for that lock. Returns whether a capture runs now.
  bool Start();
  void StartCapture() override { Start(); }
  void SetSampleHandler(SampleHandler handler) override;

  // Asks the capture to end; does not wait. The thread ends within one poll, after the block in
  // progress.
  void StopCapture() override;

  // Stops, then waits until every capture thread has ended. Must not be called from the
  // capture thread, nor while holding the notifier's handler lock (a block in progress needs it).
  void StopAndWait() override;

  // A capture has been started and has neither been stopped nor ended on its own.
  bool Running() const { return runId_.load(std::memory_order_acquire) != 0; }

  std::chrono::milliseconds PollPeriod() const { return pollPeriod_; }

 private:
  void Run(uint32_t id, std::shared_ptr<std::thread> previous, Callbacks callbacks);
  bool Wanted(uint32_t id) const { return runId_.load(std::memory_order_acquire) == id; }
  // Sleeps one poll period, or less when the capture is stopped meanwhile.
  void WaitPoll(uint32_t id);

  const SourceFactory source_;
  const std::chrono::milliseconds pollPeriod_;

  // Serialises Start, StopAndWait and SetCallbacks; guards thread_ and callbacks_.
  std::mutex control_;
  std::thread thread_;  // the newest capture thread; older ones are joined by their successor
  Callbacks callbacks_;
  uint32_t lastId_ = 0;

  // The id of the capture that may run; 0 when none may. A thread runs while it holds its own.
  std::atomic<uint32_t> runId_{0};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};

}  // namespace kestrava::lighting
