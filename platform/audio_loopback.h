// Loopback capture of what the default audio output plays, as 16-bit signed samples in the
// output's own rate and channel layout, taken in whatever has arrived since the last read.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrava::platform {

struct AudioFormat {
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 16;
  // Bytes of one frame (one sample of every channel).
  uint16_t BlockAlign() const { return static_cast<uint16_t>(channels * bitsPerSample / 8); }
};

// One open capture. Not thread-safe: use it on the thread that opened it.
class AudioLoopbackStream {
 public:
  virtual ~AudioLoopbackStream() = default;

  virtual AudioFormat Format() const = 0;

  // Appends the interleaved samples captured since the last call to `samples`, without waiting;
  // nothing is appended when nothing has arrived. Stretches the output did not play (gaps,
  // silence the system left out) arrive as zeros. False once the stream is gone for good (the
  // sound server stopped, the output was removed); every later call fails as well.
  virtual bool Read(std::vector<int16_t>& samples) = 0;
};

// Opens a capture of the default output: 16-bit samples at the output's rate and channel
// count. nullptr when there is no sound server, no default output, the output refuses such a
// stream, or set-up takes longer than `timeout`. Never starts a sound server.
std::unique_ptr<AudioLoopbackStream> OpenAudioLoopback(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace kestrava::platform
