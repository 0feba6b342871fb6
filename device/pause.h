// The one sleep that every pause of the keyboard protocol goes through, so that tests and
// benchmarks can record the pauses or run them faster without touching the protocol code.
#pragma once

#include <chrono>
#include <functional>

namespace kestrava::device {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

// Waits for `duration` with the current sleeper (the real clock unless one was installed).
void Pause(std::chrono::milliseconds duration);

// Installs `sleeper` for every thread of the process; an empty sleeper restores the real one.
// Returns the sleeper that was installed before (empty when it was the real one).
Sleeper SetSleeper(Sleeper sleeper);

// Installs a sleeper for the life of the object and puts the previous one back afterwards.
class ScopedSleeper {
 public:
  explicit ScopedSleeper(Sleeper sleeper) : previous_(SetSleeper(std::move(sleeper))) {}
  ~ScopedSleeper() { SetSleeper(std::move(previous_)); }
  ScopedSleeper(const ScopedSleeper&) = delete;
  ScopedSleeper& operator=(const ScopedSleeper&) = delete;

 private:
  Sleeper previous_;
};

}  // namespace kestrava::device
