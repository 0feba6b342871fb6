#include "lighting/audio_loopback_capture.h"

#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "core/thread_name.h"
#include "lighting/wav_file_loopback.h"

namespace kestrava::lighting {

std::unique_ptr<platform::AudioLoopbackStream> OpenDefaultAudioSource() {
  const char* wav = std::getenv(WavFileLoopback::kEnvironmentVariable);
  // An empty variable counts as unset. Once a WAV is named, the system's loopback is not tried,
  // even if the WAV fails to open.
  if (wav && *wav) return WavFileLoopback::Open(wav);
  return platform::OpenAudioLoopback();
}

AudioLoopbackCapture::AudioLoopbackCapture(SourceFactory source,
                                           std::chrono::milliseconds pollPeriod)
    : source_(std::move(source)), pollPeriod_(pollPeriod) {}

AudioLoopbackCapture::~AudioLoopbackCapture() { StopAndWait(); }

void AudioLoopbackCapture::SetCallbacks(Callbacks callbacks) {
  std::lock_guard lock(control_);
  callbacks_ = std::move(callbacks);
}

void AudioLoopbackCapture::SetSampleHandler(SampleHandler handler) {
  std::lock_guard lock(control_);
  callbacks_.onSamples = std::move(handler);
}

bool AudioLoopbackCapture::Start() {
  std::lock_guard lock(control_);
  if (runId_.load(std::memory_order_acquire) != 0) return true;
  uint32_t id = ++lastId_;
  if (id == 0) id = ++lastId_;  // 0 means "none may run"
  // The previous thread, ended or about to, is joined by the new one (see the header).
  auto previous = std::make_shared<std::thread>(std::move(thread_));
  // Must come before the thread is created: Run tests the id, and a thread that still saw 0 would
  // end without capturing.
  runId_.store(id, std::memory_order_release);
  try {
    thread_ = std::thread(&AudioLoopbackCapture::Run, this, id, previous, callbacks_);
  } catch (const std::system_error&) {
    runId_.store(0, std::memory_order_release);
    // Takes the old thread back, so that StopAndWait can still join it.
    thread_ = std::move(*previous);
    return false;
  }
  return true;
}

void AudioLoopbackCapture::StopCapture() {
  {
    // Without this lock the store could fall between WaitPoll's test and its sleep; the
    // notification would be lost and the thread would sleep out its full period.
    std::lock_guard lock(wakeMutex_);
    runId_.store(0, std::memory_order_release);
  }
  wake_.notify_all();
}

void AudioLoopbackCapture::StopAndWait() {
  StopCapture();
  std::lock_guard lock(control_);
  if (thread_.joinable()) thread_.join();
}

void AudioLoopbackCapture::WaitPoll(uint32_t id) {
  std::unique_lock lock(wakeMutex_);
  wake_.wait_for(lock, pollPeriod_, [&] { return !Wanted(id); });
}

void AudioLoopbackCapture::Run(uint32_t id, std::shared_ptr<std::thread> previous,
                               Callbacks callbacks) {
  NameThisThread("capture");
  if (previous->joinable()) previous->join();
  previous.reset();

  if (Wanted(id)) {
    std::unique_ptr<platform::AudioLoopbackStream> stream = source_();
    if (stream) {
      const platform::AudioFormat format = stream->Format();
      if (callbacks.onFormat) callbacks.onFormat(format);
      std::vector<int16_t> block;
      while (Wanted(id)) {
        block.clear();
        if (!stream->Read(block)) break;
        if (!block.empty() && callbacks.onSamples) {
          callbacks.onSamples(block.data(), block.size(), format.BlockAlign(), format.bitsPerSample,
                              format.channels);
        }
        WaitPoll(id);
      }
    }
  }
  if (callbacks.onEnd) callbacks.onEnd();
  // Ended on its own: let the next Start begin anew. A newer capture keeps its id.
  uint32_t expected = id;
  runId_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

}  // namespace kestrava::lighting
