// The delivery filter stays installed for the rest of the run, so these cases have a test program
// of their own.
#include "kit/ui_thread_delivery.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <thread>

#include "core/shape_type.h"
#include "tests/core/property_recorder.h"
#include "tests/support/qt_wait.h"

namespace kestrava::kit {
namespace {

using testing::PropertyRecorder;
using testing::WaitForDeliveries;
using testing::WaitUntil;

// Start value of the one-element properties below, which is why an untouched property reads 0.
constexpr int kZero = 0;
constexpr int kDriverTag = 1;
// The lowest tag that is delivered on the UI thread; one less stays on the notifier's thread.
constexpr int kWindowTag = kFirstUiThreadTag;

class UiThreadDeliveryTest : public ::testing::Test {
 protected:
  // Runs for each test, so deliveries go to the window of the current test. The window is a member
  // with its own initializer and therefore exists before this body runs.
  UiThreadDeliveryTest() { UiThreadDelivery::Install(window.get()); }

  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(UiThreadDeliveryTest, TagsFromTheThresholdUpRunOnTheUiThreadLowerOnesOnTheNotifier) {
  // Properties of the same name are peers: what driverSide sets reaches the other two, and their
  // tags alone decide on which thread the handlers run.
  ShapeType<int> windowSide(nullptr, L"kit.delivery.route", &kZero, 1, false);
  ShapeType<int> lastUnderThreshold(nullptr, L"kit.delivery.route", &kZero, 1, false);
  ShapeType<int> driverSide(nullptr, L"kit.delivery.route", &kZero, 1, false);
  PropertyRecorder<int> windowCalls, lastUnderCalls;
  windowSide.Bind(&windowCalls, &PropertyRecorder<int>::Handle, kWindowTag);
  lastUnderThreshold.Bind(&lastUnderCalls, &PropertyRecorder<int>::Handle, kFirstUiThreadTag - 1);

  // Written from a thread of its own, as the driver service does.
  std::thread writer([&] { driverSide.Set(7, 3, false, false); });
  writer.join();
  WaitForDeliveries();
  ASSERT_EQ(lastUnderCalls.Count(), 1u);
  EXPECT_NE(lastUnderCalls.Calls()[0].thread, std::this_thread::get_id());
  // The notifier has finished, but this thread has not processed events since the write, so the
  // posted call is still waiting.
  EXPECT_EQ(windowCalls.Count(), 0u) << "waits for the UI thread";

  ASSERT_TRUE(WaitUntil([&] { return windowCalls.Count() == 1; }));
  const auto call = windowCalls.Calls()[0];
  EXPECT_EQ(call.thread, std::this_thread::get_id());
  EXPECT_EQ(call.tag, kWindowTag);
  EXPECT_EQ(call.param, 3);
  EXPECT_EQ(call.values, std::vector<int>{7}) << "the value was adopted from the peer";
  EXPECT_EQ(windowSide.At(0), 7);
}

// The param carries the number of the write, so it shows both a lost call and a swapped one: the
// first call must have param 1 and the last param 50.
TEST_F(UiThreadDeliveryTest, DeliversInTheOrderPosted) {
  ShapeType<int> windowSide(nullptr, L"kit.delivery.order", &kZero, 1, false);
  ShapeType<int> driverSide(nullptr, L"kit.delivery.order", &kZero, 1, false);
  PropertyRecorder<int> calls;
  windowSide.Bind(&calls, &PropertyRecorder<int>::Handle, kWindowTag);
  constexpr int kWrites = 50;
  for (int i = 1; i <= kWrites; ++i) driverSide.Set(i, i, false, false);
  WaitForDeliveries();
  ASSERT_TRUE(WaitUntil([&] { return calls.Count() == kWrites; }));
  const auto all = calls.Calls();
  for (int i = 0; i < kWrites; ++i) EXPECT_EQ(all[i].param, i + 1);
}

TEST_F(UiThreadDeliveryTest, ATargetDestroyedAfterItsDeliveryWasPostedIsSkipped) {
  ShapeType<int> driverSide(nullptr, L"kit.delivery.gone", &kZero, 1, false);
  PropertyRecorder<int> calls;
  auto windowSide =
      std::make_unique<ShapeType<int>>(nullptr, L"kit.delivery.gone", &kZero, 1, false);
  windowSide->Bind(&calls, &PropertyRecorder<int>::Handle, kWindowTag);
  driverSide.Set(5, 0, false, false);
  WaitForDeliveries();  // posted to the window, not yet taken
  // Has to come after the wait and before events are processed: the delivery is then already
  // posted while its target no longer exists.
  windowSide.reset();

  // A later delivery to a live property shows the earlier one has been taken by then.
  ShapeType<int> witness(nullptr, L"kit.delivery.witness", &kZero, 1, false);
  ShapeType<int> witnessPeer(nullptr, L"kit.delivery.witness", &kZero, 1, false);
  PropertyRecorder<int> witnessCalls;
  witness.Bind(&witnessCalls, &PropertyRecorder<int>::Handle, kWindowTag);
  witnessPeer.Set(1, 0, false, false);
  WaitForDeliveries();
  // Posted events are taken in order, so once the witness has been called the delivery for the
  // destroyed property has had its turn.
  ASSERT_TRUE(WaitUntil([&] { return witnessCalls.Count() == 1; }));
  EXPECT_EQ(calls.Count(), 0u);
}

TEST_F(UiThreadDeliveryTest, DeliveriesForAWindowThatClosedAreDropped) {
  ShapeType<int> windowSide(nullptr, L"kit.delivery.closed", &kZero, 1, false);
  ShapeType<int> driverSide(nullptr, L"kit.delivery.closed", &kZero, 1, false);
  PropertyRecorder<int> calls;
  windowSide.Bind(&calls, &PropertyRecorder<int>::Handle, kWindowTag);

  driverSide.Set(1, 0, false, false);
  WaitForDeliveries();  // one posted while the window lives
  // Ends the window with one delivery still posted to it; the next write then finds no window to
  // post to.
  window.reset();
  driverSide.Set(2, 0, false, false);  // one after it closed
  WaitForDeliveries();
  testing::TakePostedEvents();
  EXPECT_EQ(calls.Count(), 0u);
  // The peer's value is adopted along with a delivery, as the 7 in the first test shows. Still
  // reading 0 means that neither the 1 nor the 2 was delivered.
  EXPECT_EQ(windowSide.At(0), 0) << "nothing ran on the notifier thread instead";
}

}  // namespace
}  // namespace kestrava::kit
