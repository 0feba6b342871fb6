// A WAV file played as if it were the sound of the default output: a loopback source for the
// demo and for tests, chosen with KESTRAVA_AUDIO_WAV. The file repeats without end, and reads
// hand out the samples that real time has reached since the stream opened.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio_loopback.h"

namespace kestrava::lighting {

class WavFileLoopback : public platform::AudioLoopbackStream {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The environment variable that names the file in place of the system's loopback.
  static constexpr const char* kEnvironmentVariable = "KESTRAVA_AUDIO_WAV";

  // Reads the whole file: PCM of 8, 16, 24 or 32 bits or 32- or 64-bit float, plain or in the
  // extensible form, up to 768 kHz and 32 channels. nullptr for anything else or an empty file.
  // A float sample that is not a number reads as silence.
  // clock stands in for the steady clock (tests).
  static std::unique_ptr<WavFileLoopback> Open(const std::filesystem::path& file,
                                               Clock clock = std::chrono::steady_clock::now);

  platform::AudioFormat Format() const override { return format_; }
  // The frames due between the last read and now, at most one second's worth.
  bool Read(std::vector<int16_t>& samples) override;

  size_t FrameCount() const { return frames_; }

 private:
  WavFileLoopback(platform::AudioFormat format, std::vector<int16_t> samples, Clock clock);

  platform::AudioFormat format_;
  std::vector<int16_t> samples_;  // the whole file, interleaved
  size_t frames_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  uint64_t delivered_ = 0;  // frames handed out since the start
};

}  // namespace kestrava::lighting
