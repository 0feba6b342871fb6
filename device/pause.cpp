#include "device/pause.h"

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrava::device {

namespace {

std::mutex g_mutex;
// Shared so that a pause in progress keeps its sleeper alive while another thread replaces it.
std::shared_ptr<const Sleeper> g_sleeper;

}  // namespace

void Pause(std::chrono::milliseconds duration) {
  std::shared_ptr<const Sleeper> sleeper;
  {
    std::lock_guard lock(g_mutex);
    sleeper = g_sleeper;
  }
  if (sleeper) {
    (*sleeper)(duration);
  } else if (duration.count() > 0) {
    std::this_thread::sleep_for(duration);
  }
}

Sleeper SetSleeper(Sleeper sleeper) {
  auto next = sleeper ? std::make_shared<const Sleeper>(std::move(sleeper)) : nullptr;
  std::shared_ptr<const Sleeper> previous;
  {
    std::lock_guard lock(g_mutex);
    previous = std::exchange(g_sleeper, std::move(next));
  }
  return previous ? *previous : Sleeper();
}

}  // namespace kestrava::device
