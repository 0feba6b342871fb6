#include "core/worker_thread.h"

#include <chrono>
#include <system_error>

#include "core/thread_name.h"

namespace kestrava {

namespace {

// The pause of the polling form between two passes.
constexpr std::chrono::milliseconds kPollingPause{1};

}  // namespace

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
  Wake();  // a blocking worker notices the stop only when woken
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

void WorkerThread::SetWorkCheck(WorkCheck hasWork) {
  {
    std::lock_guard lock(stateLock_);
    hasWork_ = std::move(hasWork);
  }
  Wake();  // a worker waiting under the previous check looks again
}

void WorkerThread::Wake() {
  {
    std::lock_guard lock(wakeMutex_);
    ++wakeCount_;
  }
  woken_.notify_all();
}

uint64_t WorkerThread::WakeCount() {
  std::lock_guard lock(wakeMutex_);
  return wakeCount_;
}

void WorkerThread::WaitBeforePass(const WorkCheck& hasWork, uint64_t seen) {
  if (!hasWork) {
    std::this_thread::sleep_for(kPollingPause);
    return;
  }
  if (hasWork()) return;
  std::unique_lock lock(wakeMutex_);
  woken_.wait(lock, [&] { return wakeCount_ != seen; });
}

void WorkerThread::Run(unsigned generation) {
  NameThisThread(name_.c_str());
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
    // Read before the looks at the stop and at the work: a stop or work that comes after either
    // look has changed the count by the time the pass would sleep, and the sleep ends at once.
    const uint64_t seen = WakeCount();
    bool keepRunning;
    WorkCheck hasWork;
    {
      std::lock_guard lock(stateLock_);
      keepRunning = runningToken_ == generation;
      hasWork = hasWork_;
    }
    if (!keepRunning) {
      callback(&WorkerThread::exit_);
      std::lock_guard lock(stateLock_);
      hasThread_ = false;
      ended_.notify_all();
      return;
    }
    WaitBeforePass(hasWork, seen);
    callback(&WorkerThread::loop_);
  }
}

}  // namespace kestrava
