/*
 * Events raised with FireAsync on any thread are queued, and a timer on the UI thread later hands
 * them to the subscribers in order. The fixture registers one event and subscribes a recorder,
 * which notes the contents and the thread of each delivery. Nothing arrives until the event loop
 * runs, so the tests raise their events first and then wait with WaitUntil.
 */
#include "kit/notification_centre.h"

#include <gtest/gtest.h>

#include <QThread>
#include <thread>
#include <vector>

#include "tests/kit/trace_capture.h"
#include "tests/support/qt_wait.h"

namespace kestrava::kit {
namespace {

using testing::TraceCapture;
using testing::WaitUntil;

constexpr int kProgressEvent = 10030000;
constexpr int kOtherEvent = 10030001;

// As the updater's worker reports: a state and a number.
struct ProgressEvent : KitEvent {
  ProgressEvent(int state, int data, int id = kProgressEvent)
      : KitEvent(id, QString()), state(state), data(data) {}
  int state;
  int data;
};

struct Received {
  int state;
  int data;
  QString name;
  QThread* thread;
};

class NotificationCentreTest : public ::testing::Test {
 protected:
  // The recorder is subscribed before any handler that a test adds, so it is asked first. It
  // returns true to take its own event and false to pass others on. The id has to be checked
  // before the cast, as a plain KitEvent has no state or data.
  NotificationCentreTest() {
    centre.RegisterEvent(kProgressEvent, QStringLiteral("Upgrade_Progress_Event"));
    centre.Subscribe([this](const KitEvent& e) {
      if (e.id != kProgressEvent) return false;
      const auto& progress = static_cast<const ProgressEvent&>(e);
      received.push_back({progress.state, progress.data, e.name, QThread::currentThread()});
      return true;
    });
  }
  static std::unique_ptr<KitEvent> Progress(int state, int data) {
    return std::make_unique<ProgressEvent>(state, data);
  }

  NotificationCentre centre;
  std::vector<Received> received;
};

TEST_F(NotificationCentreTest, DeliversOnTheUiThreadInTheOrderRaisedFromAnyThread) {
  constexpr int kPerThread = 200;
  std::thread first([this] {
    for (int i = 0; i < kPerThread; ++i) centre.FireAsync(Progress(1, i));
  });
  std::thread second([this] {
    for (int i = 0; i < kPerThread; ++i) centre.FireAsync(Progress(2, i));
  });
  first.join();
  second.join();
  centre.FireAsync(Progress(3, 0));
  EXPECT_TRUE(received.empty()) << "never inside FireAsync";

  ASSERT_TRUE(WaitUntil([&] { return received.size() == 2 * kPerThread + 1; }));
  // The two threads may interleave freely, but each one's numbers must count up from 0. Receiving
  // (1,0), (2,0), (1,1) leaves next at {0, 2, 1}; slot 0 stays unused, and state 3 is kept out
  // because it would index past the end.
  int next[3] = {0, 0, 0};
  for (const Received& r : received) {
    EXPECT_EQ(r.thread, QThread::currentThread());
    EXPECT_EQ(r.name, QStringLiteral("Upgrade_Progress_Event"));
    if (r.state < 3) {
      EXPECT_EQ(r.data, next[r.state]++) << "thread " << r.state;
    }
  }
  EXPECT_EQ(received.back().state, 3) << "raised after both threads were done";
}

TEST_F(NotificationCentreTest, TheTimerRunsOnlyWhileSomethingIsQueued) {
  EXPECT_FALSE(centre.IsDraining());
  std::thread worker([this] { centre.FireAsync(Progress(2, 20)); });
  worker.join();
  EXPECT_TRUE(centre.IsDraining());
  ASSERT_TRUE(WaitUntil([&] { return !centre.IsDraining(); }));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].data, 20);
}

TEST_F(NotificationCentreTest, AHandlerRunningTheEventLoopIsNotOvertakenByLaterEvents) {
  // Like a handler that shows a message box: the event loop runs, the drain timer with it.
  centre.RegisterEvent(kOtherEvent, QStringLiteral("Other_Event"));
  auto other = [](int data) { return std::make_unique<ProgressEvent>(0, data, kOtherEvent); };
  std::vector<int> order;
  bool nestedDone = false;
  // These events have the other id, so the recorder declines them and they reach this handler.
  // Events 0 and 1 are both queued before the loop runs, so event 2, raised while 0 is handled,
  // belongs behind 1. The inner wait is meant to run out with order still at one entry; 1 and 2
  // follow once the handler has returned.
  centre.Subscribe([&](const KitEvent& e) {
    const auto& progress = static_cast<const ProgressEvent&>(e);
    order.push_back(progress.data);
    if (progress.data == 0) {
      centre.FireAsync(other(2));
      // Long enough for several ticks of the drain timer; without the guard, event 2 would be
      // delivered in here, before event 1.
      WaitUntil([&] { return order.size() > 1; }, 10 * NotificationCentre::kDrainInterval);
      nestedDone = true;
    }
    return true;
  });
  centre.FireAsync(other(0));
  centre.FireAsync(other(1));
  ASSERT_TRUE(WaitUntil([&] { return order.size() == 3; }));
  EXPECT_TRUE(nestedDone);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(NotificationCentreTest, AHandlerThatTakesTheEventHidesItFromLaterOnes) {
  int later = 0;
  // Counts the call and takes the event, since the incremented count is above 0.
  centre.Subscribe([&](const KitEvent&) { return ++later > 0; });
  centre.FireAsync(Progress(1, 0));
  ASSERT_TRUE(WaitUntil([&] { return !centre.IsDraining(); }));
  EXPECT_EQ(received.size(), 1u);
  EXPECT_EQ(later, 0);
}

TEST_F(NotificationCentreTest, AnUnregisteredEventIsDroppedAndNamed) {
  TraceCapture traces;
  // This id was never registered, so the event is refused within FireAsync itself and the timer
  // doesn't start. The trace can only get the name from the event.
  centre.FireAsync(std::make_unique<KitEvent>(4242, QStringLiteral("Unknown_Event")));
  EXPECT_FALSE(centre.IsDraining());
  EXPECT_EQ(traces.CountContaining({QStringLiteral("4242"), QStringLiteral("Unknown_Event")}), 1);
}

}  // namespace
}  // namespace kestrava::kit
