/*
 * Counts music frames and draws a new colour when the count reaches a limit that is itself drawn
 * anew on each frame.
 */
#include "lighting/music_color_timer.h"

#include <cstdlib>
#include <ctime>

namespace kestrava::lighting {

namespace {
constexpr int kMinFrames = 10;  // the count restarts after 11 to 13 frames
constexpr int kSpread = 3;
constexpr int kColors = 8;
}  // namespace

MusicColorTimer& MusicColorTimer::Instance() {
  static MusicColorTimer timer;
  return timer;
}

void MusicColorTimer::Advance() {
  const int r = std::rand() % kSpread;
  const int c = counter_.load(std::memory_order_relaxed);
  counter_.store(c + 1, std::memory_order_relaxed);
  // c is the count before this frame: at 10 only r = 0 restarts it, at 11 r = 0 or 1, and at 12
  // any r does.
  if (c >= r + kMinFrames) {
    counter_.store(0, std::memory_order_relaxed);
    const int color = color_.load(std::memory_order_relaxed);
    std::srand(static_cast<unsigned>(std::time(nullptr) + color));
    color_.store(std::rand() % kColors, std::memory_order_relaxed);
  }
}

void MusicColorTimer::Reset(int counter, int color) {
  counter_.store(counter, std::memory_order_relaxed);
  color_.store(color, std::memory_order_relaxed);
}

}  // namespace kestrava::lighting
