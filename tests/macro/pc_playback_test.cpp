// PC-side playback: what the hook callback swallows, sends and queues for each kind of group,
// and what the worker step sends and waits, with synthetic keys caught by a fake injection.
#include "macro/pc_playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/profile_model.h"
#include "core/worker_thread.h"
#include "device/hid_device.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "tests/macro/macro_test_support.h"
#include "tests/support/recording_injection.h"

namespace kestrava::macro {
namespace {

using kestrava::testing::RecordingInjection;
using kestrava::testing::Sent;
using platform::kInjectedMarker;
using platform::kKeyDown;
using platform::kKeyUp;
using platform::kSysKeyDown;
using platform::kSysKeyUp;
using std::chrono::milliseconds;
using testing::Key;
using testing::Settle;

// The worker is never started here. Tests call the hook callback and PlaybackTick() on their own
// thread, so they can look at the queue between two steps. The device must be open, since with it
// closed the callback lets keys pass.
class PcPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(device_.Open(0x1A2C, {0x8B03}, 1, 7)); }
  void TearDown() override {
    EXPECT_TRUE(injection_->MarkedOurs()) << "every synthetic key carries the marker";
    Settle();
  }

  void SetGroups(const std::vector<RecordGroup>& groups) {
    model_.recordGroup.SetArray(&groups, 1, 0, kPeersOnly, kIfChanged);
  }
  bool Deliver(uint32_t message, uint32_t vk, bool extended = false) {
    return playback_.OnKeyPlayback(Key(message, vk, extended));
  }
  // Folds code and state into one number so that a queue can be compared as a list of ints. States
  // are 0 or 1, so the last digit is the state.
  std::vector<int> QueuedCodes() {
    std::vector<int> codes;
    for (const RecordItem& item : playback_.QueuedEvents())
      codes.push_back(item.code * 10 + item.state);
    return codes;
  }
  // A tick takes one event from the queue, so this ends once the queued events have been played.
  // It does not block, because the delays are recorded and not waited out.
  void Drain() {
    while (!playback_.QueuedEvents().empty()) playback_.PlaybackTick();
  }

  std::shared_ptr<emulator::Keyboard> keyboard_ = std::make_shared<emulator::Keyboard>();
  device::HidDevice device_{device::kConfigAttempts, emulator::InProcessSimTransport(keyboard_)};
  ProfileModel model_{true};
  WorkerThread worker_;
  std::shared_ptr<RecordingInjection> injection_ = std::make_shared<RecordingInjection>();
  testing::RecordingSleeper sleeper_;
  // Delays go through the recording sleeper instead of being waited out.
  PcPlayback playback_{model_, device_, worker_, injection_,
                       [](milliseconds delay) { device::Pause(delay); }};
};

// Usage and code*10+state of queued events, for short expectations: 0x04 pressed is 41.
constexpr int Q(int code, int state) { return code * 10 + state; }

// Virtual key 0x41 is A, usage 0x04 in the groups. All three messages for it are swallowed, but
// just the plain key-up queues the macro, so holding the key down does not repeat it. B passes
// although the macro types it: what counts is a group's own key, not its events.
TEST_F(PcPlaybackTest, AMacroKeyQueuesItsEventsWhenReleased) {
  SetGroups(
      {RecordGroup(0x04, AssignType::Macro, L"m", {{0x05, 1, 30, L"B"}, {0x05, 0, 0, L"B"}})});
  EXPECT_TRUE(Deliver(kKeyDown, 0x41));
  EXPECT_TRUE(playback_.QueuedEvents().empty());
  EXPECT_TRUE(Deliver(kSysKeyUp, 0x41)) << "a release while Alt is held";
  EXPECT_TRUE(playback_.QueuedEvents().empty());
  EXPECT_TRUE(Deliver(kKeyUp, 0x41));
  EXPECT_EQ(QueuedCodes(), (std::vector<int>{Q(0x05, 1), Q(0x05, 0)}));
  EXPECT_FALSE(Deliver(kKeyDown, 0x42)) << "other keys pass";
  EXPECT_TRUE(injection_->Take().empty()) << "the hook itself sends nothing for a macro";
}

// The delay of an event is waited after that event is sent and so separates it from the next one.
// A code without a virtual key is not sent, but its delay is still kept, so the timing of the rest
// does not shift.
TEST_F(PcPlaybackTest, TheWorkerSendsOneEventPerTurnThenWaitsItsDelay) {
  SetGroups({RecordGroup(0x04, AssignType::Macro, L"m",
                         {{0x4A, 1, 250, L"Home"}, {0x4A, 0, -1, L"Home"}, {0x66, 1, 5, L""}})});
  Deliver(kKeyUp, 0x41);

  playback_.PlaybackTick();
  // The fields are the virtual key, the extended flag and whether it is a release. Usage 0x4A
  // becomes the extended key 0x24.
  EXPECT_EQ(injection_->Take(), (std::vector<Sent>{{0x24, true, false}}));
  EXPECT_EQ(sleeper_.Total(), milliseconds(250));
  EXPECT_EQ(QueuedCodes().size(), 2u);

  sleeper_.Clear();
  playback_.PlaybackTick();
  EXPECT_EQ(injection_->Take(), (std::vector<Sent>{{0x24, true, true}}));
  EXPECT_EQ(sleeper_.Total(), kLongestPlaybackDelay) << "a negative delay waits the longest";

  sleeper_.Clear();
  playback_.PlaybackTick();
  EXPECT_TRUE(injection_->Take().empty()) << "0x66 is no key the table knows";
  EXPECT_EQ(sleeper_.Total(), milliseconds(5));
  EXPECT_TRUE(playback_.QueuedEvents().empty());

  playback_.PlaybackTick();  // an empty queue: nothing at all
  EXPECT_EQ(sleeper_.Pauses().size(), 1u);
}

// Here the replacement goes out from the hook callback itself, with a press for a press and a
// release for a release, and the queue stays empty. Groups are tried in order, and one that cannot
// act, because it has no events or names an unlisted code, leaves the key to the next group with
// the same key.
TEST_F(PcPlaybackTest, SingleAndMediaKeysAreReplacedAtOnce) {
  std::vector<MacroFuncKey> media{{L"Calc", 10001, L"", L""}};
  model_.functionKey.SetArray(&media, 1, 0, kPeersOnly, kIfChanged);
  SetGroups({
      RecordGroup(0x04, AssignType::SingleKey, L"empty"),  // no events: passed over
      RecordGroup(0x04, AssignType::SingleKey, L"A is B", {{0x05, 1, 0, L"B"}}),
      RecordGroup(0x05, AssignType::MediaKey, L"B is Calc", {{10001, 1, 0, L""}}),
      RecordGroup(0x06, AssignType::MediaKey, L"unlisted", {{10002, 1, 0, L""}}),
      RecordGroup(0x06, AssignType::MediaKey, L"C is Enter", {{0x58, 1, 0, L""}}),
      RecordGroup(0x07, 9, L"unknown type", {{0x05, 1, 0, L""}}),
  });
  struct Case {
    uint32_t message;
    uint32_t vk;
    bool swallowed;
    std::vector<Sent> sent;
  };
  const Case cases[] = {
      {kKeyDown, 0x41, true, {{0x42, false, false}}},
      {kSysKeyUp, 0x41, true, {{0x42, false, true}}},
      {0x102, 0x41, true, {}},
      {kKeyDown, 0x42, true, {}},  // a listed PC action: swallowed, nothing typed
      {kKeyDown, 0x43, true, {{0x0D, true, false}}},  // the next group decides
      {kKeyUp, 0x43, true, {{0x0D, true, true}}},
      {kKeyDown, 0x44, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.message << " " << c.vk);
    EXPECT_EQ(Deliver(c.message, c.vk), c.swallowed);
    EXPECT_EQ(injection_->Take(), c.sent);
  }
  EXPECT_TRUE(playback_.QueuedEvents().empty());
}

// The press and release halves of the group are queued separately, by the key's own press and
// release. The queue length runs 2, still 2 on a repeat, 0 after the drain, 2 again, 4 with the
// releases, then 6 with a new press. Without the check for waiting presses, key repeat would fill
// the queue faster than it is played.
TEST_F(PcPlaybackTest, AFunctionKeyQueuesPressesOnceWhileTheyWait) {
  SetGroups(
      {RecordGroup(0x04, AssignType::FunctionKey, L"copy",
                   {{0xE0, 1, 0, L""}, {0x06, 1, 0, L""}, {0xE0, 0, 0, L""}, {0x06, 0, 0, L""}})});
  EXPECT_TRUE(Deliver(kKeyDown, 0x41));
  EXPECT_TRUE(Deliver(kKeyDown, 0x41)) << "key repeat";
  EXPECT_EQ(QueuedCodes(), (std::vector<int>{Q(0xE0, 1), Q(0x06, 1)}));

  Drain();
  EXPECT_TRUE(Deliver(kKeyDown, 0x41)) << "a repeat after the presses went out queues again";
  EXPECT_EQ(QueuedCodes(), (std::vector<int>{Q(0xE0, 1), Q(0x06, 1)}));

  EXPECT_TRUE(Deliver(kKeyUp, 0x41));
  EXPECT_EQ(QueuedCodes(), (std::vector<int>{Q(0xE0, 1), Q(0x06, 1), Q(0xE0, 0), Q(0x06, 0)}));
  EXPECT_TRUE(Deliver(kKeyDown, 0x41)) << "after the release the last press is forgotten";
  EXPECT_EQ(QueuedCodes().size(), 6u);
  EXPECT_TRUE(Deliver(0x102, 0x41));
  EXPECT_EQ(QueuedCodes().size(), 6u);
}

// The single key takes both the press and the release, which makes two events sent. Had the macro
// in the second group been reached, the release would have queued its event.
TEST_F(PcPlaybackTest, TheFirstGroupOfAKeyDecides) {
  SetGroups({RecordGroup(0x04, AssignType::SingleKey, L"first", {{0x05, 1, 0, L""}}),
             RecordGroup(0x04, AssignType::Macro, L"second", {{0x06, 1, 0, L""}})});
  Deliver(kKeyDown, 0x41);
  Deliver(kKeyUp, 0x41);
  EXPECT_EQ(injection_->Take().size(), 2u);
  EXPECT_TRUE(playback_.QueuedEvents().empty());
}

TEST_F(PcPlaybackTest, OwnEventsPassAndACapturedSingleKeyIsPublished) {
  SetGroups({RecordGroup(0x04, AssignType::Macro, L"m", {{0x05, 1, 0, L""}})});
  // An event with the marker is let through before the groups are looked at. Otherwise a macro
  // that types its own key would start itself again.
  EXPECT_FALSE(playback_.OnKeyPlayback(Key(kKeyUp, 0x41, false, kInjectedMarker)));
  EXPECT_TRUE(playback_.QueuedEvents().empty());

  RecordParam p;
  p.type = AssignType::SingleKey;
  // With the single-key type selected, a key is noted as the wanted target and passed on, and the
  // group of A is not applied.
  model_.recordParams.Set(p, 0, kPeersOnly, kIfChanged);
  EXPECT_FALSE(Deliver(kKeyDown, 0x41));
  EXPECT_EQ(model_.recordParams.Get(0).skcode, 0x04);
  // The extended virtual key 0x5C has the usage 0xE7. A release publishes its key just as a press
  // does.
  EXPECT_FALSE(Deliver(kKeyUp, 0x5C, true));
  EXPECT_EQ(model_.recordParams.Get(0).skcode, 0xE7);
  EXPECT_FALSE(Deliver(kKeyUp, 0xA1));
  EXPECT_EQ(model_.recordParams.Get(0).skcode, 0) << "a key missing from the table";
  EXPECT_TRUE(playback_.QueuedEvents().empty());
}

TEST_F(PcPlaybackTest, WithTheKeyboardClosedEveryKeyPasses) {
  SetGroups({RecordGroup(0x04, AssignType::SingleKey, L"s", {{0x05, 1, 0, L""}})});
  device_.Close();
  EXPECT_FALSE(Deliver(kKeyDown, 0x41));
  EXPECT_TRUE(injection_->Take().empty());
}

// Stop() has a lasting effect on waits, not just on the queue: even a tick that comes after it
// must not wait out any of the 31000 ms, or a worker in the middle of a turn would delay the
// shutdown.
TEST_F(PcPlaybackTest, StopEmptiesTheQueueAndCutsAWaitShort) {
  SetGroups(
      {RecordGroup(0x04, AssignType::Macro, L"m", {{0x05, 1, 31000, L""}, {0x05, 0, 0, L""}})});
  Deliver(kKeyUp, 0x41);
  playback_.Stop();
  EXPECT_TRUE(playback_.QueuedEvents().empty());
  Deliver(kKeyUp, 0x41);
  playback_.PlaybackTick();
  EXPECT_EQ(sleeper_.Total(), milliseconds(0));
}

// The hook's thread queues while the worker thread plays and the notifier stores new groups
// from the window's peer (run under the thread checker).
TEST(PcPlaybackThreadsTest, HookWorkerAndNotifierTogether) {
  testing::RecordingSleeper sleeper;
  auto keyboard = std::make_shared<emulator::Keyboard>();
  device::HidDevice device(device::kConfigAttempts, emulator::InProcessSimTransport(keyboard));
  ASSERT_TRUE(device.Open(0x1A2C, {0x8B03}, 1, 7));
  ProfileModel window(false);
  ProfileModel driver(true);
  auto injection = std::make_shared<RecordingInjection>();
  WorkerThread worker;
  PcPlayback playback(driver, device, worker, injection,
                      [](milliseconds delay) { device::Pause(delay); });
  std::vector<RecordGroup> groups{
      RecordGroup(0x04, AssignType::Macro, L"m", {{0x05, 1, 1, L""}, {0x05, 0, 1, L""}})};
  window.recordGroup.SetArray(&groups, 1, 0, kPeersOnly, kIfChanged);
  // The groups are stored in the window's model and have to reach the driver's before the first
  // key is delivered, so this waits for the notifications to be handled.
  Settle();
  worker.SetCallbacks(&playback, [&](void*) { playback.PlaybackTick(); });
  // The callback and the check are both in place before Start(), so the thread never runs without
  // them.
  worker.SetWorkCheck([&] { return playback.HasQueuedEvents(); });
  ASSERT_EQ(worker.Start(&playback), 0);

  std::atomic<bool> done{false};
  std::thread peer([&] {
    for (int i = 0; !done.load(); ++i) {
      // The appended groups are for keys 0x30 to 0x37, which are never pressed. They change the
      // list while the hook reads it but cannot add a key to what is sent.
      window.recordGroup.Append(RecordGroup(0x30 + i % 8, AssignType::SingleKey, L"x"));
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 200; ++i) playback.OnKeyPlayback(Key(kKeyUp, 0x41));
  // The peer has to finish before the playback and the worker are stopped, so that no new groups
  // are being stored during the shutdown.
  done = true;
  peer.join();
  playback.Stop();
  worker.Stop(true);
  Settle();
  EXPECT_TRUE(playback.QueuedEvents().empty());
  // The number of events is not checked, because Stop() may drop some that were still queued. What
  // was sent can only be B, the key of the macro on A.
  for (const Sent& sent : injection->Take()) EXPECT_EQ(sent.vk, 0x42u) << "only the macro's key";
}

// The worker as the driver service runs it: asleep until a key is queued, delays waited out on
// the real clock.
class PcPlaybackWorkerTest : public ::testing::Test {
 protected:
  static constexpr auto kLimit = std::chrono::seconds(5);

  void SetUp() override {
    ASSERT_TRUE(device_.Open(0x1A2C, {0x8B03}, 1, 7));
    worker_.SetCallbacks(&playback_, [this](void*) { playback_.PlaybackTick(); });
    worker_.SetWorkCheck([this] { return playback_.HasQueuedEvents(); });
    ASSERT_EQ(worker_.Start(&playback_), 0);
  }
  void TearDown() override {
    // Stopping the playback first cuts a running delay short, so the worker can leave its turn
    // when it is told to stop.
    playback_.Stop();
    worker_.Stop(true);
    Settle();
  }

  // A macro on key A that types B with this delay after the press.
  void AssignMacro(int pressDelayMs) {
    std::vector<RecordGroup> groups{RecordGroup(
        0x04, AssignType::Macro, L"m", {{0x05, 1, pressDelayMs, L"B"}, {0x05, 0, 0, L"B"}})};
    model_.recordGroup.SetArray(&groups, 1, 0, false, false);
  }
  // The release alone is delivered, since that is the message on which a macro is queued.
  void PressAndReleaseA() { playback_.OnKeyPlayback(Key(kKeyUp, 0x41)); }

  std::shared_ptr<emulator::Keyboard> keyboard_ = std::make_shared<emulator::Keyboard>();
  device::HidDevice device_{device::kConfigAttempts, emulator::InProcessSimTransport(keyboard_)};
  ProfileModel model_{true};
  WorkerThread worker_{"playback"};
  std::shared_ptr<RecordingInjection> injection_ = std::make_shared<RecordingInjection>();
  PcPlayback playback_{model_, device_, worker_, injection_};
};

TEST_F(PcPlaybackWorkerTest, KeysQueuedAsTheWorkerGoesToSleepAreStillPlayed) {
  AssignMacro(0);
  // Each macro is queued the moment the previous one has gone out, while the worker is between
  // its last look at the queue and its sleep as often as not.
  constexpr size_t kRounds = 300;
  for (size_t round = 1; round <= kRounds; ++round) {
    PressAndReleaseA();
    // A macro sends two events and nothing is taken out during the loop, so the count keeps
    // growing: round 3 waits for 6. The next key is queued only when the previous release has gone
    // out, which is when the worker finds its queue empty.
    ASSERT_TRUE(injection_->WaitForCount(2 * round))
        << "round " << round << ": a queued key was never played";
  }
  const std::vector<Sent> sent = injection_->Take();
  for (size_t i = 0; i < sent.size(); ++i) {
    // Even positions are presses of B and odd ones its releases, so a lost or reordered event
    // shows up as a break in the alternation.
    EXPECT_EQ(sent[i], (Sent{0x42, false, i % 2 == 1})) << "event " << i;
  }
}

TEST_F(PcPlaybackWorkerTest, TheWorkerWaitsOutEachDelayBeforeTheNextEvent) {
  constexpr int kDelayMs = 80;
  AssignMacro(kDelayMs);
  PressAndReleaseA();
  ASSERT_TRUE(injection_->WaitForCount(2));
  const auto times = injection_->Times();
  // Only a lower bound is checked; a busy machine may add to the gap but must not shorten it.
  EXPECT_GE(times[1] - times[0], milliseconds(kDelayMs));
  EXPECT_EQ(injection_->Take(), (std::vector<Sent>{{0x42, false, false}, {0x42, false, true}}));
}

TEST_F(PcPlaybackWorkerTest, AStopDuringALongDelayEndsItAtOnce) {
  AssignMacro(static_cast<int>(kLongestPlaybackDelay.count()));
  PressAndReleaseA();
  // The press has gone out, so the worker is in the turn that waits the delay and the release is
  // still queued.
  ASSERT_TRUE(injection_->WaitForCount(1));
  // As the driver service shuts down: the playback first, then its worker.
  auto stopped = std::async(std::launch::async, [&] {
    playback_.Stop();
    worker_.Stop(true);
  });
  EXPECT_EQ(stopped.wait_for(kLimit), std::future_status::ready) << "the stop waited for the delay";
  // The checks below need both stops to be complete, even if the time limit was missed.
  stopped.wait();
  EXPECT_EQ(injection_->Take(), (std::vector<Sent>{{0x42, false, false}}))
      << "the event after the delay is dropped";
  EXPECT_TRUE(playback_.QueuedEvents().empty());
}

}  // namespace
}  // namespace kestrava::macro
