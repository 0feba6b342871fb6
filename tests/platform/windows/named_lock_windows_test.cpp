// Named locks on Windows: recursion on one thread, exclusion between threads and between
// processes, and a holder killed while holding the lock, whose abandoned mutex the next
// waiter takes over.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/child_process.h"
#include "platform/named_lock.h"
#include "tests/support/temp_folder.h"

namespace kestrava::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kChildLimit = 60s;

std::filesystem::path Helper() { return std::filesystem::absolute(KESTRAVA_TEST_HELPER); }

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class NamedLockWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = std::string("kestrava-test::") + std::to_string(GetCurrentProcessId()) +
            "::" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // Several processes, this one among them, count in one file under the lock: an increment
  // that happens outside it gets lost.
  void ExpectProcessesSerialise(int processes, int rounds) {
    testing::TempFolder folder;
    const std::filesystem::path counter = folder.Path() / "count.txt";
    std::ofstream(counter) << 0;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < processes; ++i) {
      children.push_back(ChildProcess::Start(
          Helper(), {"count-lock", name_, Utf8Path(counter), std::to_string(rounds)}));
      ASSERT_NE(children.back(), nullptr);
    }
    for (auto& child : children) {
      ASSERT_TRUE(child->Wait(kChildLimit));
      EXPECT_EQ(child->ExitCode(), 0);
    }
    long count = -1;
    std::ifstream(counter) >> count;
    EXPECT_EQ(count, static_cast<long>(processes) * rounds);
  }

  std::string name_;
};

TEST_F(NamedLockWindowsTest, NestsOnOneThreadAndHoldsUntilTheOuterRelease) {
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

TEST_F(NamedLockWindowsTest, SerialisesThreads) {
  constexpr int kRounds = 500;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int count = 0;  // deliberately plain: only the lock keeps increments from being lost
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      NamedLock lock(name_);
      if (inside.exchange(1) != 0) overlaps.fetch_add(1);
      const int seen = count;
      std::this_thread::yield();
      count = seen + 1;
      inside.store(0);
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(count, 2 * kRounds);
}

TEST_F(NamedLockWindowsTest, SerialisesProcesses) { ExpectProcessesSerialise(3, 100); }

TEST_F(NamedLockWindowsTest, HolderKilledWhileHoldingDoesNotBlockOthers) {
  testing::TempFolder folder;
  const std::filesystem::path ready = folder.Path() / "holding";
  std::unique_ptr<ChildProcess> holder =
      ChildProcess::Start(Helper(), {"hold-lock", name_, Utf8Path(ready)});
  ASSERT_NE(holder, nullptr);
  // The holder signals through the file once it holds the lock.
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
    ASSERT_FALSE(holder->Wait(10ms)) << "the holder ended early";
  }
  ASSERT_TRUE(std::filesystem::exists(ready));
  ASSERT_TRUE(holder->Kill());
  ASSERT_TRUE(holder->Wait(kChildLimit));

  // A lock that stayed stuck would hang this thread; it is detached so the test can fail.
  auto acquired = std::make_shared<std::promise<void>>();
  std::future<void> done = acquired->get_future();
  std::thread([name = name_, acquired] {
    { NamedLock lock(name); }
    acquired->set_value();
  }).detach();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "lock still held by a dead process";

  // Taken over cleanly: it still excludes between processes afterwards.
  ExpectProcessesSerialise(2, 50);
}

}  // namespace
}  // namespace kestrava::platform
