// Keeps the configuration program off the keyboard while another program of ours upgrades it,
// without holding up any of its threads: a look at the upgrade lock, and when it is taken, a
// thread of its own that looks again now and then and calls back once the upgrade has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrava::driver {

class UpgradeWait {
 public:
  // How often the waiting thread looks: the upgrade takes half a minute.
  static constexpr std::chrono::milliseconds kLookInterval{200};

  // `ended` runs on the waiting thread after the upgrade ended, once per wait.
  UpgradeWait(std::string lockName, std::function<void()> ended);
  // Stops a wait in progress; its callback does not run.
  ~UpgradeWait();
  UpgradeWait(const UpgradeWait&) = delete;
  UpgradeWait& operator=(const UpgradeWait&) = delete;

  // True when an upgrade runs now: the caller stays off the keyboard, and `ended` follows (one
  // wait at a time, however often this is asked meanwhile). Any thread.
  bool WaitIfUpgrading();

 private:
  void Run();

  const std::string lockName_;
  const std::function<void()> ended_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  bool waiting_ = false;
  std::thread thread_;
};

}  // namespace kestrava::driver
