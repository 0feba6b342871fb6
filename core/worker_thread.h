// A thread that runs its owner's loop callback over and over until it is stopped. Between
// passes it either sleeps 1 ms (the polling form) or, when the owner says how to tell that
// there is work, sleeps until there is (the blocking form). The key-playback step and the
// updater's jobs run on it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/os_mutex.h"

namespace kestrava {

class WorkerThread {
 public:
  using Callback = std::function<void(void* argument)>;
  // True when the loop callback has something to do; called on the worker's thread.
  using WorkCheck = std::function<bool()>;

  // name: the thread's name, as `top -H` shows it.
  explicit WorkerThread(std::string name = "worker") : name_(std::move(name)) {}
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

  // The blocking form: before each pass the thread waits until hasWork holds, rather than
  // sleeping 1 ms, and an idle worker costs nothing. The owner calls Wake after it has given
  // the worker something to do (from any thread, holding any of its locks); Stop wakes it too.
  // An empty check brings the polling form back.
  void SetWorkCheck(WorkCheck hasWork);
  void Wake();

 private:
  void Run(unsigned generation);
  uint64_t WakeCount();
  // Sleeps 1 ms, or, with a check, until it holds or the wake count is no longer `seen`.
  void WaitBeforePass(const WorkCheck& hasWork, uint64_t seen);

  const std::string name_;
  RecursiveMutex stateLock_;
  std::condition_variable_any ended_;
  // Wake counts every call of Wake and Stop; a pass that found no work sleeps until the count
  // differs from the one it read before its looks, so a wake-up between look and sleep counts.
  Mutex wakeMutex_;
  std::condition_variable_any woken_;
  uint64_t wakeCount_ = 0;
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
  WorkCheck hasWork_;
};

}  // namespace kestrava
