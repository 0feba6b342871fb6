// The delivery filter stays installed for the rest of the run, so these cases live in a test
// program of their own. The filter here marshals tags of 100 or more to a queue that the test
// drains on its own thread, as the main window does with its UI thread.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>

#include "core/shape_type.h"
#include "tests/core/property_recorder.h"

namespace kestrava {
namespace {

using testing::PropertyRecorder;
using testing::WaitForDeliveries;

// One delivery held back by the filter, with the arguments DeliverIfRegistered needs to finish it
// later. The clone is owned; the target is a plain pointer that may outlive its object while the
// entry is queued.
struct Marshalled {
  std::unique_ptr<ShapeBase> clone;
  ShapeBase* target;
  int param;
  bool force;
  bool fromPeer;
};

// Guards g_queue, which the filter fills on the notifier's thread and the test empties on its own.
Mutex g_queueLock;
std::deque<Marshalled> g_queue;

// The static's initializer runs once, so each test can call this in any order without installing a
// second filter.
void InstallOnce() {
  static bool installed = [] {
    ShapeNotifier::Instance().InstallDeliveryFilter(
        &g_queue, [](ShapeBase* snapshot, ShapeBase* target, int param, bool force, bool fromPeer) {
          // False leaves the delivery to the notifier, which runs it on its own thread; true means
          // that the queue has taken it over.
          if (!RunsOnUiThread(snapshot->Tag())) return false;
          std::lock_guard lock(g_queueLock);
          // Cloned so that the queued value does not depend on how long the snapshot lives.
          g_queue.push_back({snapshot->Clone(), target, param, force, fromPeer});
          return true;
        });
    return true;
  }();
  (void)installed;
}

// Runs the marshalled deliveries on the calling thread, as the window's message loop would.
int DrainOnThisThread() {
  // The entries are swapped out under the lock and delivered after it is released, so a handler
  // that causes new deliveries cannot block on the queue. Those wait for the next drain.
  std::deque<Marshalled> taken;
  {
    std::lock_guard lock(g_queueLock);
    taken.swap(g_queue);
  }
  for (Marshalled& m : taken) {
    ShapeNotifier::DeliverIfRegistered(m.clone.get(), m.target, m.param, m.force, m.fromPeer);
  }
  // Counts the entries taken, including those whose target was gone and whose handler did not run.
  return static_cast<int>(taken.size());
}

constexpr int kZero = 0;

// One Set reaches two handlers for the same name: tag 1 runs on the notifier's thread, while tag
// 101 waits in the queue until this thread drains it.
TEST(DeliveryFilter, HighTagsRunOnTheDrainingThreadLowTagsOnTheNotifier) {
  InstallOnce();
  ShapeType<int> window(nullptr, L"filter.route", &kZero, 1, false);
  ShapeType<int> driver(nullptr, L"filter.route", &kZero, 1, false);
  PropertyRecorder<int> windowCalls, driverCalls;
  window.Bind(&windowCalls, &PropertyRecorder<int>::Handle, 101);
  driver.Bind(&driverCalls, &PropertyRecorder<int>::Handle, 1);

  window.Set(3, 9, kNotifySelf, kIfChanged);
  WaitForDeliveries();
  ASSERT_EQ(driverCalls.Count(), 1u);
  EXPECT_NE(driverCalls.Calls()[0].thread, std::this_thread::get_id());
  EXPECT_EQ(windowCalls.Count(), 0u) << "marshalled, not yet run";

  EXPECT_EQ(DrainOnThisThread(), 1);
  auto calls = windowCalls.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
  EXPECT_EQ(calls[0].tag, 101);
  EXPECT_EQ(calls[0].param, 9);
}

TEST(DeliveryFilter, MarshalledValueIsAdoptedWhenItArrives) {
  InstallOnce();
  ShapeType<int> window(nullptr, L"filter.adopt", &kZero, 1, false);
  ShapeType<int> driver(nullptr, L"filter.adopt", &kZero, 1, false);
  PropertyRecorder<int> windowCalls;
  window.Bind(&windowCalls, &PropertyRecorder<int>::Handle, kFirstUiThreadTag);
  driver.Set(7, 0, kNotifySelf, kIfChanged);
  WaitForDeliveries();
  // The notifier has finished, yet the window's object still holds 0: a marshalled value is stored
  // on delivery, not when it is queued.
  EXPECT_EQ(window.At(0), 0);
  DrainOnThisThread();
  EXPECT_EQ(window.At(0), 7);
  ASSERT_EQ(windowCalls.Count(), 1u);
  EXPECT_EQ(windowCalls.Calls()[0].values, std::vector<int>{7});
}

TEST(DeliveryFilter, TargetDestroyedBeforeTheMarshalledDeliveryIsSkipped) {
  InstallOnce();
  ShapeType<int> driver(nullptr, L"filter.gone", &kZero, 1, false);
  PropertyRecorder<int> windowCalls;
  {
    ShapeType<int> window(nullptr, L"filter.gone", &kZero, 1, false);
    window.Bind(&windowCalls, &PropertyRecorder<int>::Handle, kFirstUiThreadTag);
    driver.Set(4, 0, kPeersOnly, kIfChanged);
    // Makes sure the entry is queued while the window still exists; its destruction at the end of
    // this block then leaves the queued target dangling.
    WaitForDeliveries();
  }
  EXPECT_EQ(DrainOnThisThread(), 1);
  EXPECT_EQ(windowCalls.Count(), 0u);
}

// Calls the delivery function directly, so it needs no filter. Each call lacks one of the two
// pointers, and neither may run the handler or change the value.
TEST(DeliveryFilter, NullCloneOrTargetIsIgnored) {
  ShapeType<int> p(nullptr, L"filter.null", &kZero, 1, false);
  PropertyRecorder<int> calls;
  p.Bind(&calls, &PropertyRecorder<int>::Handle, kFirstUiThreadTag);
  ShapeNotifier::DeliverIfRegistered(nullptr, &p, 0, kForce, true);
  const int one = 1;
  // Holds 1 where p holds 0, so a value adopted by mistake would show in the last check.
  ShapeType<int> other(nullptr, L"filter.null.other", &one, 1, false);
  auto clone = other.Clone();
  ShapeNotifier::DeliverIfRegistered(clone.get(), nullptr, 0, kForce, true);
  EXPECT_EQ(calls.Count(), 0u);
  EXPECT_EQ(p.At(0), 0);
}

}  // namespace
}  // namespace kestrava
