#include "core/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/wait_until.h"

namespace kestrava {
namespace {

// Counts what the worker does; a loop callback can be held inside until released.
struct Owner {
  std::atomic<int> loops{0}, starts{0}, exits{0};
  std::atomic<bool> holdLoop{false};
  std::atomic<bool> inLoop{false};
  std::atomic<bool> loopReturned{false};
  Mutex m;
  std::set<std::thread::id> threads;

  void Attach(WorkerThread& w) {
    w.SetCallbacks(
        this,
        [this](void* arg) {
          EXPECT_EQ(arg, this);
          {
            std::lock_guard lock(m);
            threads.insert(std::this_thread::get_id());
          }
          inLoop = true;
          while (holdLoop) std::this_thread::yield();
          ++loops;
          loopReturned = true;
          inLoop = false;
        },
        [this](void*) { ++starts; }, [this](void*) { ++exits; });
  }
};

using testing::WaitUntil;

TEST(WorkerThread, StartTwiceMakesOneThread) {
  Owner owner;
  WorkerThread w;
  owner.Attach(w);
  EXPECT_EQ(w.Start(&owner), 0);
  EXPECT_EQ(w.Start(&owner), 0);
  ASSERT_TRUE(WaitUntil([&] { return owner.loops > 5; }));
  EXPECT_EQ(w.Stop(true), 1);
  EXPECT_EQ(owner.starts, 1);
  EXPECT_EQ(owner.exits, 1);
  EXPECT_EQ(owner.threads.size(), 1u);
}

TEST(WorkerThread, StopWaitsForTheLoopCallbackInProgressAndRunsExit) {
  Owner owner;
  WorkerThread w;
  owner.Attach(w);
  owner.holdLoop = true;
  w.Start(&owner);
  ASSERT_TRUE(WaitUntil([&] { return owner.inLoop.load(); }));
  owner.loopReturned = false;
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    w.Stop(true);
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(stopped) << "Stop returned while the callback was still running";
  owner.holdLoop = false;
  stopper.join();
  EXPECT_TRUE(owner.loopReturned);
  EXPECT_EQ(owner.exits, 1);
  EXPECT_FALSE(w.IsRunning());
}

TEST(WorkerThread, StopWithoutThreadAndRestart) {
  Owner owner;
  WorkerThread w;
  EXPECT_EQ(w.Stop(true), 0);
  owner.Attach(w);
  w.Start(&owner);
  EXPECT_TRUE(w.IsRunning());
  w.Stop(true);
  EXPECT_EQ(w.Stop(true), 0);
  int before = owner.loops;
  EXPECT_EQ(w.Start(&owner), 0);
  ASSERT_TRUE(WaitUntil([&] { return owner.loops > before + 2; }));
  EXPECT_EQ(owner.starts, 2);
  w.Stop(true);
  EXPECT_EQ(owner.exits, 2);
}

TEST(WorkerThread, StopWithoutWaitEndsAfterTheCurrentPass) {
  Owner owner;
  WorkerThread w;
  owner.Attach(w);
  w.Start(&owner);
  ASSERT_TRUE(WaitUntil([&] { return owner.loops > 0; }));
  EXPECT_EQ(w.Stop(false), 1);
  EXPECT_FALSE(w.IsRunning());
  ASSERT_TRUE(WaitUntil([&] { return owner.exits == 1; }));
  EXPECT_EQ(w.Start(&owner), 0) << "a stopped worker starts again";
  ASSERT_TRUE(WaitUntil([&] { return owner.starts == 2; }));
}

TEST(WorkerThread, DestroyingARunningWorkerJoinsIt) {
  Owner owner;
  {
    WorkerThread w;
    owner.Attach(w);
    w.Start(&owner);
    ASSERT_TRUE(WaitUntil([&] { return owner.loops > 0; }));
  }
  EXPECT_EQ(owner.exits, 1);
  int after = owner.loops;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(owner.loops, after);
}

TEST(WorkerThread, CallbackSetAfterStartIsUsedFromTheNextPass) {
  WorkerThread w;
  w.Start(nullptr);
  std::atomic<int> calls{0};
  w.SetCallbacks(nullptr, [&](void*) { ++calls; });
  ASSERT_TRUE(WaitUntil([&] { return calls > 2; }));
  w.Stop(true);
}

// The blocking form, for an owner whose work is a count of jobs guarded by its own lock. The
// check can run a hook after it has read the count, standing in for a producer that comes in
// just between the worker's look at the queue and its sleep.
struct JobOwner {
  Mutex m;
  int jobs = 0;  // guarded by m
  std::atomic<int> checks{0}, passes{0}, done{0}, exits{0};
  std::function<void(int check)> afterCheck;

  void Attach(WorkerThread& w) {
    w.SetCallbacks(
        this,
        [this](void*) {
          ++passes;
          std::lock_guard lock(m);
          if (jobs > 0) {
            --jobs;
            ++done;
          }
        },
        {}, [this](void*) { ++exits; });
    w.SetWorkCheck([this] {
      bool has;
      {
        std::lock_guard lock(m);
        has = jobs > 0;
      }
      const int check = ++checks;
      if (afterCheck) afterCheck(check);
      return has;
    });
  }
  void Give(WorkerThread& w, int n) {
    {
      std::lock_guard lock(m);
      jobs += n;
    }
    w.Wake();
  }
};

constexpr auto kLimit = std::chrono::seconds(5);

// Bounded: false when the condition did not come true in time.
bool Within(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
bool Within(const std::function<bool()>& condition) {
  return Within(std::chrono::duration_cast<std::chrono::milliseconds>(kLimit), condition);
}

// Stop(true) from this thread, watched by another: a worker that never wakes for the stop is
// woken by the watch after the limit, so that the test ends and fails instead of hanging.
bool StopsInTime(WorkerThread& w) {
  std::mutex m;
  std::condition_variable cv;
  bool stopped = false, late = false;
  std::thread watch([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, kLimit, [&] { return stopped; })) {
      late = true;
      lock.unlock();
      w.Wake();
    }
  });
  const int result = w.Stop(true);
  {
    std::lock_guard lock(m);
    stopped = true;
  }
  cv.notify_all();
  watch.join();
  return !late && result == 1;
}

TEST(WorkerThreadBlocking, AnIdleWorkerMakesNoPassesAndEachWakeUpOnlyTheNeededOnes) {
  JobOwner owner;
  WorkerThread w;
  owner.Attach(w);
  ASSERT_EQ(w.Start(&owner), 0);
  ASSERT_TRUE(Within([&] { return owner.checks >= 1; }));
  EXPECT_EQ(owner.passes, 0) << "no work, no pass";

  // One wake-up for three jobs: a pass per job, each followed by a look, then sleep again.
  owner.Give(w, 3);
  ASSERT_TRUE(Within([&] { return owner.checks >= 4; }));
  EXPECT_EQ(owner.done, 3);
  EXPECT_EQ(owner.passes, 3);
  EXPECT_EQ(owner.checks, 4);

  EXPECT_TRUE(StopsInTime(w)) << "the stop wakes a sleeping worker";
  EXPECT_EQ(owner.exits, 1);
}

TEST(WorkerThreadBlocking, WorkGivenBetweenTheLookAndTheSleepIsNotLost) {
  JobOwner owner;
  WorkerThread w;
  owner.Attach(w);
  // The first look finds nothing; the job and its wake-up come before the worker sleeps.
  owner.afterCheck = [&](int check) {
    if (check == 1) owner.Give(w, 1);
  };
  ASSERT_EQ(w.Start(&owner), 0);
  EXPECT_TRUE(Within([&] { return owner.done == 1; })) << "the worker slept through the job";
  EXPECT_TRUE(StopsInTime(w));
}

TEST(WorkerThreadBlocking, AStopThatComesAsTheWorkerGoesToSleepEndsIt) {
  JobOwner owner;
  WorkerThread w;
  owner.Attach(w);
  // As an owner shuts down: the work is dropped while the worker is busy, then it is stopped.
  // The stop lands anywhere in the worker's pass, also between its look at the stop and its
  // look at the work.
  constexpr int kCycles = 300;
  constexpr int kPlenty = 1 << 30;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_EQ(w.Start(&owner), 0);
    const int before = owner.done;
    owner.Give(w, kPlenty);
    ASSERT_TRUE(Within([&] { return owner.done > before; }));
    {
      std::lock_guard lock(owner.m);
      owner.jobs = 0;
    }
    ASSERT_TRUE(StopsInTime(w)) << "cycle " << cycle << ": the worker slept through its stop";
  }
  EXPECT_EQ(owner.exits, kCycles);
}

TEST(WorkerThreadBlocking, RestartsAfterAStopAndBackToPollingWithoutACheck) {
  JobOwner owner;
  WorkerThread w;
  owner.Attach(w);
  ASSERT_EQ(w.Start(&owner), 0);
  ASSERT_TRUE(Within([&] { return owner.checks >= 1; }));
  ASSERT_TRUE(StopsInTime(w));

  ASSERT_EQ(w.Start(&owner), 0);
  owner.Give(w, 2);
  EXPECT_TRUE(Within([&] { return owner.done == 2; }));

  // Without a check the worker polls again: passes come with no wake-up at all.
  const int passes = owner.passes;
  w.SetWorkCheck({});
  EXPECT_TRUE(Within([&] { return owner.passes > passes + 3; }));
  EXPECT_TRUE(StopsInTime(w));
  EXPECT_EQ(owner.exits, 2);
}

}  // namespace
}  // namespace kestrava
