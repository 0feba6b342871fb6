// A thread that runs its owner's loop callback over and over, sleeping 1 ms between passes,
// until it is stopped. The key-playback step and the updater's jobs run on it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/os_mutex.h"
#include <thread>

namespace kestrava {

class WorkerThread {
 public:
  using Callback = std::function<void(void* argument)>;

  WorkerThread() = default;
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // 0 when a thread was started or one already runs (or is stopping); 1 when creation failed.
  int Start(void* argument);
  // 0 when there was no thread; otherwise tells it to stop, waits for its end when wait is set
  // (unless called from the worker itself), and returns 1.
  int Stop(bool wait);
  bool IsRunning();

  // The user lock: never taken by the class; guards what the owner's callbacks share.
  void Lock() { userLock_.lock(); }
  void Unlock() { userLock_.unlock(); }
  RecursiveMutex& UserLock() { return userLock_; }

  // Read by the thread each time it calls them, so changes apply from the next pass on.
  void SetCallbacks(void* context, Callback loop, Callback start = {}, Callback exit = {});

 private:
  void Run(unsigned generation);

  RecursiveMutex stateLock_;
  std::condition_variable_any ended_;
  RecursiveMutex userLock_;
  void* argument_ = nullptr;
  unsigned runningToken_ = 0;  // generation allowed to run; 0 after Stop
  unsigned generation_ = 0;
  bool hasThread_ = false;
  std::thread thread_;
  std::thread::id threadId_;
  void* context_ = nullptr;
  Callback loop_;
  Callback start_;
  Callback exit_;
};

}  // namespace kestrava
