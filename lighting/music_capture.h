// What the driver service needs of the loopback audio capture that drives the music mode: start
// it when a profile's music mode is chosen, stop it otherwise, and wait for it at shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kestrava::lighting {

class MusicCapture {
 public:
  // One captured block: count interleaved 16-bit samples, the frame size in bytes, bits per
  // sample and channels. Called on the capture thread.
  using SampleHandler = std::function<void(const int16_t* samples, size_t count, int blockAlign,
                                           int bitsPerSample, int channels)>;

  virtual ~MusicCapture() = default;
  // Where the blocks go; a capture takes the handler set when it starts.
  virtual void SetSampleHandler(SampleHandler handler) = 0;
  // Starts capturing unless a capture runs; blocks are handed to the driver service's
  // OnMusicSamples on the capture thread.
  virtual void StartCapture() = 0;
  // Asks the capture to end after its current block; does not wait.
  virtual void StopCapture() = 0;
  // Stops and waits until the capture thread has ended.
  virtual void StopAndWait() = 0;
};

}  // namespace kestrava::lighting
