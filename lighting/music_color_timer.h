// The music mode's colour and frame counter, one pair for the whole run: every 11 to 13 music
// frames a new colour (0 to 7) is drawn for the frames that follow.
#pragma once

#include <atomic>
#include <cstdint>

namespace kestrava::lighting {

class MusicColorTimer {
 public:
  static MusicColorTimer& Instance();

  // The colour of the next frame, 0 to 7.
  uint8_t Color() const { return static_cast<uint8_t>(color_.load(std::memory_order_relaxed)); }
  // Frames counted since the colour last changed.
  int FrameCounter() const { return counter_.load(std::memory_order_relaxed); }

  // Counts one frame. Once the count reaches 10 plus a random 0 to 2, restarts the count and
  // draws the next colour from the C library's generator, reseeded with the time and the colour.
  // Callers hold the notifier's handler lock, so frames advance one at a time.
  void Advance();

  // Puts the timer in a known state (tests and benchmarks); the program never calls it.
  void Reset(int counter = 0, int color = 0);

 private:
  MusicColorTimer() = default;

  std::atomic<int> counter_{0};
  std::atomic<int> color_{0};
};

}  // namespace kestrava::lighting
