// Named locks: recursion on one thread, exclusion between threads and between processes, and
// recovery from a holder killed while it held the lock.
#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/linux/named_lock_linux.h"

namespace kestrava::platform {
namespace {

using namespace std::chrono_literals;

// Each test uses a name of its own and removes the shared object it created.
class NamedLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = std::string("kestrava-test::") + std::to_string(getpid()) +
            "::" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { shm_unlink(NamedLockObjectName(name_).c_str()); }

  void ExpectProcessesSerialise(int rounds);

  std::string name_;
};

// Shared between a parent and its forked child.
struct CrossProcessCounters {
  std::atomic<int> inside;
  std::atomic<int> overlaps;
  int count;  // deliberately plain: only the lock keeps increments from being lost
};

CrossProcessCounters* MapCounters() {
  void* memory = mmap(nullptr, sizeof(CrossProcessCounters), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : new (memory) CrossProcessCounters{};
}

void CountUnderLock(const std::string& name, CrossProcessCounters* counters, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    NamedLock lock(name);
    if (counters->inside.exchange(1) != 0) counters->overlaps.fetch_add(1);
    int seen = counters->count;
    sched_yield();
    counters->count = seen + 1;
    counters->inside.store(0);
  }
}

// Runs fn in a forked child and returns its exit status (-1 when it did not end normally).
template <typename Fn>
pid_t ForkChild(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) {
    fn();
    _exit(0);
  }
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(NamedLockNameTest, ObjectNameIsOneSafeComponent) {
  const struct {
    std::string name;
    std::string tail;
  } cases[] = {
      {"HidDevice::SetFeature", ".HidDevice..SetFeature"},
      {"../../etc/passwd", ".......etc.passwd"},
      {"a b\tc", ".a.b.c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string object = NamedLockObjectName(c.name);
    EXPECT_EQ(object, "/kestrava-" + std::to_string(geteuid()) + c.tail);
  }

  const std::string longA = std::string(400, 'x') + "A";
  const std::string longB = std::string(400, 'x') + "B";
  const std::string objectA = NamedLockObjectName(longA);
  EXPECT_LT(objectA.size(), 255u);
  EXPECT_EQ(objectA.find('/', 1), std::string::npos);
  EXPECT_NE(objectA, NamedLockObjectName(longB));
}

TEST_F(NamedLockTest, NestsOnOneThreadAndHoldsUntilTheOuterRelease) {
  std::atomic<bool> outerReleased{false};
  std::atomic<bool> otherEnteredEarly{false};
  std::thread other;
  {
    NamedLock outer(name_);
    {
      NamedLock inner(name_);
      other = std::thread([&] {
        NamedLock lock(name_);
        otherEnteredEarly = !outerReleased.load();
      });
    }
    // The inner release must not free the lock: give the other thread the chance to get in.
    std::this_thread::sleep_for(50ms);
    outerReleased = true;
  }
  other.join();
  EXPECT_FALSE(otherEnteredEarly.load());
}

TEST_F(NamedLockTest, TryFormTakesAFreeOrOwnLockAndNeverOneHeldElsewhere) {
  {
    NamedLock free(name_, std::try_to_lock);
    EXPECT_TRUE(free.OwnsLock());
    NamedLock again(name_, std::try_to_lock);
    EXPECT_TRUE(again.OwnsLock()) << "recursive on its own thread";
    std::thread([&] {
      NamedLock other(name_, std::try_to_lock);
      EXPECT_FALSE(other.OwnsLock());
    }).join();
  }
  // Held by another process, refused; free once it has ended, even by SIGKILL.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = ForkChild([&] {
    NamedLock lock(name_);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    for (;;) pause();
  });
  ASSERT_GT(holder, 0);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  {
    NamedLock busy(name_, std::try_to_lock);
    EXPECT_FALSE(busy.OwnsLock());
  }
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  EXPECT_EQ(WaitExit(holder), -1);
  NamedLock after(name_, std::try_to_lock);
  EXPECT_TRUE(after.OwnsLock());
}

TEST_F(NamedLockTest, SerialisesThreads) {
  CrossProcessCounters counters{};
  constexpr int kRounds = 500;
  std::thread a([&] { CountUnderLock(name_, &counters, kRounds); });
  std::thread b([&] { CountUnderLock(name_, &counters, kRounds); });
  a.join();
  b.join();
  EXPECT_EQ(counters.overlaps.load(), 0);
  EXPECT_EQ(counters.count, 2 * kRounds);
}

// This process and a forked child count under the lock at the same time; no overlap, no loss.
void NamedLockTest::ExpectProcessesSerialise(int rounds) {
  CrossProcessCounters* counters = MapCounters();
  ASSERT_NE(counters, nullptr);
  pid_t child = ForkChild([&] { CountUnderLock(name_, counters, rounds); });
  ASSERT_GT(child, 0);
  CountUnderLock(name_, counters, rounds);
  EXPECT_EQ(WaitExit(child), 0);
  EXPECT_EQ(counters->overlaps.load(), 0);
  EXPECT_EQ(counters->count, 2 * rounds);
  munmap(counters, sizeof(CrossProcessCounters));
}

TEST_F(NamedLockTest, SerialisesProcesses) { ExpectProcessesSerialise(300); }

TEST_F(NamedLockTest, HolderKilledWithSigkillDoesNotBlockOthers) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = ForkChild([&] {
    NamedLock lock(name_);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    for (;;) pause();
  });
  ASSERT_GT(holder, 0);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  EXPECT_EQ(WaitExit(holder), -1);

  // A lock that stayed stuck would hang this thread; it is detached so the test can fail.
  auto acquired = std::make_shared<std::promise<void>>();
  std::future<void> done = acquired->get_future();
  std::thread([name = name_, acquired] {
    { NamedLock lock(name); }
    acquired->set_value();  // after the release, so the fork below copies no held lock
  }).detach();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << "lock still held by a dead process";

  // Taken over cleanly: it still excludes between processes afterwards.
  ExpectProcessesSerialise(100);
}

}  // namespace
}  // namespace kestrava::platform
