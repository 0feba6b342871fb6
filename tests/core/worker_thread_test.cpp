#include "core/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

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

}  // namespace
}  // namespace kestrava
