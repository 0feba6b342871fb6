#include "core/worker_thread.h"

#include <chrono>
#include <system_error>

namespace kestrava {

WorkerThread::~WorkerThread() {
  Stop(true);
  std::lock_guard lock(stateLock_);
  if (thread_.joinable()) thread_.join();
}

int WorkerThread::Start(void* argument) {
  std::lock_guard lock(stateLock_);
  if (hasThread_) return 0;
  // A thread that stopped without being waited for has already left the state lock for good;
  // joining it here is immediate.
  if (thread_.joinable()) thread_.join();
  argument_ = argument;
  const unsigned generation = ++generation_ == 0 ? ++generation_ : generation_;
  runningToken_ = generation;
  try {
    thread_ = std::thread([this, generation] { Run(generation); });
  } catch (const std::system_error&) {
    runningToken_ = 0;
    return 1;
  }
  threadId_ = thread_.get_id();
  hasThread_ = true;
  return 0;
}

int WorkerThread::Stop(bool wait) {
  std::unique_lock lock(stateLock_);
  if (!hasThread_) return 0;
  runningToken_ = 0;
  if (wait && std::this_thread::get_id() != threadId_) {
    const unsigned generation = generation_;
    ended_.wait(lock, [&] { return !hasThread_ || generation_ != generation; });
    if (!hasThread_ && thread_.joinable()) thread_.join();
  }
  return 1;
}

bool WorkerThread::IsRunning() {
  std::lock_guard lock(stateLock_);
  return hasThread_ && runningToken_ != 0;
}

void WorkerThread::SetCallbacks(void* context, Callback loop, Callback start, Callback exit) {
  std::lock_guard lock(stateLock_);
  context_ = context;
  loop_ = std::move(loop);
  start_ = std::move(start);
  exit_ = std::move(exit);
}

void WorkerThread::Run(unsigned generation) {
  auto callback = [this](Callback WorkerThread::*which) {
    Callback fn;
    void* argument;
    {
      std::lock_guard lock(stateLock_);
      fn = this->*which;
      argument = argument_;
    }
    if (fn) fn(argument);
  };

  callback(&WorkerThread::start_);
  for (;;) {
    bool keepRunning;
    {
      std::lock_guard lock(stateLock_);
      keepRunning = runningToken_ == generation;
    }
    if (!keepRunning) {
      callback(&WorkerThread::exit_);
      std::lock_guard lock(stateLock_);
      hasThread_ = false;
      ended_.notify_all();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    callback(&WorkerThread::loop_);
  }
}

}  // namespace kestrava
