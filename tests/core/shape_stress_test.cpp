// Writers on several threads notify their peers while other peers of the same name come and go.
// Run under ThreadSanitizer in CI: no race report, no crash, and per source every notification
// is delivered, in posting order.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/shape_type.h"
#include "tests/core/property_recorder.h"

namespace kestrava {
namespace {

constexpr int kZero = 0;
constexpr int kWriters = 3;
constexpr int kPostsPerWriter = 2000;

// Records, per source, the sequence numbers it receives (the value encodes source and number).
class OrderCheck {
 public:
  void Handle(int, const int* values, int count, int) {
    ASSERT_EQ(count, 1);
    std::lock_guard lock(mutex_);
    const int source = values[0] / 100000;
    const int number = values[0] % 100000;
    auto& last = last_[source];
    if (number <= last) outOfOrder_ = true;
    last = number;
    ++received_[source];
  }
  std::map<int, int> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  bool OutOfOrder() {
    std::lock_guard lock(mutex_);
    return outOfOrder_;
  }

 private:
  Mutex mutex_;
  std::map<int, int> last_;
  std::map<int, int> received_;
  bool outOfOrder_ = false;
};

TEST(ShapeStress, ConcurrentWritersWithPeersComingAndGoing) {
  ShapeType<int> listener(nullptr, L"stress.value", &kZero, 1, false);
  OrderCheck check;
  listener.Bind(&check, &OrderCheck::Handle);

  std::atomic<bool> stop{false};
  std::vector<std::thread> churners;
  for (int c = 0; c < 2; ++c) {
    churners.emplace_back([&] {
      OrderCheck ignored;
      while (!stop.load()) {
        ShapeType<int> transient(nullptr, L"stress.value", &kZero, 1, false);
        transient.Bind(&ignored, &OrderCheck::Handle);
        (void)transient.Get(0);
      }
    });
  }

  std::vector<std::thread> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.emplace_back([w] {
      ShapeType<int> source(nullptr, L"stress.value", &kZero, 1, false);
      for (int i = 1; i <= kPostsPerWriter; ++i) {
        // force: an equal value already adopted from another writer must still be delivered
        source.Set(w * 100000 + i, 0, kPeersOnly, kForce);
      }
      testing::WaitForDeliveries();
    });
  }
  for (auto& t : writers) t.join();
  stop = true;
  for (auto& t : churners) t.join();
  testing::WaitForDeliveries();

  auto received = check.Received();
  for (int w = 1; w <= kWriters; ++w) {
    SCOPED_TRACE(w);
    EXPECT_EQ(received[w], kPostsPerWriter);
  }
  EXPECT_FALSE(check.OutOfOrder());
}

}  // namespace
}  // namespace kestrava
