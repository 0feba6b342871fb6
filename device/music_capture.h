// What the driver service needs of the loopback audio capture that drives the music mode: start
// it when a profile's music mode is chosen, stop it otherwise, and wait for it at shutdown.
#pragma once

namespace kestrava::device {

class MusicCapture {
 public:
  virtual ~MusicCapture() = default;
  // Starts capturing unless a capture runs; blocks are handed to the driver service's
  // OnMusicSamples on the capture thread.
  virtual void StartCapture() = 0;
  // Asks the capture to end after its current block; does not wait.
  virtual void StopCapture() = 0;
  // Stops and waits until the capture thread has ended.
  virtual void StopAndWait() = 0;
};

}  // namespace kestrava::device
