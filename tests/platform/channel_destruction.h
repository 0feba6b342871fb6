// Destroying an instance channel under a time limit, for tests of its destructor.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/instance_channel.h"

namespace kestrava::platform {

// Destroys the channel on a thread of its own; false when that has not ended within the limit.
// The thread is then left behind, so a destructor that hangs fails the test instead of stalling it.
inline bool DestroyedWithin(std::unique_ptr<InstanceChannel> channel,
                            std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> destroyed = done->get_future();
  std::thread([raw = channel.release(), done] {
    delete raw;
    done->set_value();
  }).detach();
  return destroyed.wait_for(limit) == std::future_status::ready;
}

}  // namespace kestrava::platform
