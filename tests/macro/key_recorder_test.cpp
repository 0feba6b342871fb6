// The recorder as events in, swallowing and list contents out: delay modes, releases without a
// press, single-key capture, keys missing from the table, and the group it records into.
#include "macro/key_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/profile_model.h"
#include "macro/keyboard_hook.h"
#include "tests/macro/fake_hook_service.h"
#include "tests/macro/macro_test_support.h"

namespace kestrava::macro {
namespace {

using platform::kKeyDown;
using platform::kKeyUp;
using platform::kSysKeyDown;
using platform::kSysKeyUp;
using testing::ItemsOf;
using testing::Key;
using testing::Settle;

// Counts the calls, which lets a test tell a change of the list from a scroll.
class FakeKeyList : public RecorderKeyList {
 public:
  void NotifyDataChanged() override { ++changes; }
  void ScrollToEnd() override { ++scrolls; }
  int changes = 0;
  int scrolls = 0;
};

class FakeKeyImage : public RecorderKeyImage {
 public:
  bool HasKey(int id) const override { return ids.count(id) > 0; }
  std::set<int> ids;
};

// One key event and the time that passed before it.
struct Step {
  uint32_t message;
  uint32_t vk;
  // Added to now_ before the event is delivered, so the recorder already sees the later time.
  int64_t after = 0;
  bool extended = false;
};

// Drives a KeyRecorder through a real KeyboardHook on a fake service. The test keeps its own
// pointer to the service, because events enter there. recorder_ is declared last: it uses the
// model, the list, the hook and now_, and so must be built after them and destroyed before them.
class KeyRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recording has to be on, or the events would pass through unrecorded.
    model_.startRecord.Set(true, 0, kPeersOnly, kIfChanged);
    std::vector<RecordGroup> groups;
    groups.emplace_back(0, 0, L"Group 1");
    groups.emplace_back(0, 0, L"Group 2");
    // The property is an array with one element, and that element is the vector of both groups.
    // This is why GroupItems() looks in element 0 first.
    model_.recordGroup.SetArray(&groups, 1, 0, kPeersOnly, kIfChanged);
    ASSERT_TRUE(hook_.Install());
  }
  void TearDown() override { Settle(); }

  void SetParams(int type, int mode, int delay, int group) {
    RecordParam p;
    p.type = type;
    p.mode = mode;
    p.delay = delay;
    p.group = group;
    model_.recordParams.Set(p, 0, kPeersOnly, kIfChanged);
  }

  // Delivers the steps through the hook; returns what was swallowed.
  std::vector<bool> Run(const std::vector<Step>& steps) {
    std::vector<bool> swallowed;
    for (const Step& s : steps) {
      now_ += s.after;
      swallowed.push_back(service_->Deliver(Key(s.message, s.vk, s.extended)));
    }
    return swallowed;
  }

  std::vector<RecordItem> GroupItems(int index) {
    auto groups = model_.recordGroup.Load();
    return ItemsOf((*groups)[0].at(static_cast<size_t>(index)).items);
  }

  ProfileModel model_{false};
  ShapeVector<RecordItem> working_;
  FakeKeyList list_;
  FakeKeyImage image_;
  std::shared_ptr<testing::FakeHookService> service_ = std::make_shared<testing::FakeHookService>();
  KeyboardHook hook_{service_};
  int64_t now_ = 1000;
  KeyRecorder recorder_{model_, working_, &list_, &image_, hook_, [this] { return now_; }};
};

TEST_F(KeyRecorderTest, MacroModeRecordsEventsByDelayMode) {
  struct Case {
    const char* name;
    int mode;
    int fixedDelay;
    std::vector<RecordItem> before;  // the working list when the editor opened
    std::vector<Step> steps;
    std::vector<RecordItem> after;
  };
  // A delay belongs to the event before the gap, so it is filled in when the next event arrives
  // and the newest entry stays at 0. In the first case A's press gets 120 when A is released, and
  // the release gets 30 when B goes down. Fixed and no-delay modes also overwrite the 55 of the
  // older entry. A release on an empty list is dropped, while the last case keeps a release
  // without its own press because entries precede it.
  const Case cases[] = {
      {"real delay: a press gets the time until the release",
       DelayMode::RealDelay,
       10,
       {},
       {{kKeyDown, 0x41, 0}, {kKeyUp, 0x41, 120}, {kSysKeyDown, 0x42, 30}, {kSysKeyUp, 0x42, 5}},
       {{0x04, 1, 120, L"A"}, {0x04, 0, 30, L"A"}, {0x05, 1, 5, L"B"}, {0x05, 0, 0, L"B"}}},
      {"real delay: a list from before keeps its last delay on the first event",
       DelayMode::RealDelay,
       10,
       {{0x2C, 0, 55, L"SpaceBar"}},
       {{kKeyDown, 0x0D, 4000, true}, {kKeyUp, 0x0D, 40, true}},
       {{0x2C, 0, 55, L"SpaceBar"}, {0x58, 1, 40, L"Pad Enter"}, {0x58, 0, 0, L"Pad Enter"}}},
      {"fixed delay: every event but the last",
       DelayMode::FixedDelay,
       250,
       {{0x2C, 0, 55, L"SpaceBar"}},
       {{kKeyDown, 0x41, 7}, {kKeyUp, 0x41, 9}},
       {{0x2C, 0, 250, L"SpaceBar"}, {0x04, 1, 250, L"A"}, {0x04, 0, 0, L"A"}}},
      {"no delay",
       DelayMode::NoDelay,
       250,
       {{0x2C, 0, 55, L"SpaceBar"}},
       {{kKeyDown, 0x41, 7}, {kKeyUp, 0x41, 9}},
       {{0x2C, 0, 0, L"SpaceBar"}, {0x04, 1, 0, L"A"}, {0x04, 0, 0, L"A"}}},
      {"an unknown mode records no delay",
       7,
       250,
       {},
       {{kKeyDown, 0x41, 7}, {kKeyUp, 0x41, 9}},
       {{0x04, 1, 0, L"A"}, {0x04, 0, 0, L"A"}}},
      {"a release first is swallowed and left out",
       DelayMode::FixedDelay,
       250,
       {},
       {{kKeyUp, 0x41, 0}, {kKeyDown, 0x42, 10}},
       {{0x05, 1, 0, L"B"}}},
      {"keys missing from the table record code 0 and no name",
       DelayMode::NoDelay,
       0,
       {},
       {{kKeyDown, 0xA1, 0}, {kKeyDown, 0xE8, 0}, {kKeyUp, 0x5C, 0, true}},
       {{0, 1, 0, L""}, {0, 1, 0, L""}, {0xE7, 0, 0, L"WinRight"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous case's last event. Otherwise the second case would measure its 4000
    // from there and write it over the 55 that the older entry must keep.
    recorder_.ResetTicks();
    working_.Assign(&c.before, 1, false);
    SetParams(AssignType::Macro, c.mode, c.fixedDelay, 0);
    const std::vector<bool> swallowed = Run(c.steps);
    EXPECT_EQ(swallowed, std::vector<bool>(c.steps.size(), true)) << "every event is swallowed";
    EXPECT_EQ(ItemsOf(working_), c.after);
    EXPECT_EQ(GroupItems(0), c.after) << "the selected group follows the list";
  }
}

TEST_F(KeyRecorderTest, EventsOtherThanKeyMessagesAreSwallowedButNotRecorded) {
  SetParams(AssignType::Macro, DelayMode::NoDelay, 0, 0);
  // 0x102 is none of the four key messages: it is swallowed like its neighbours but adds no entry,
  // so two entries remain from three events.
  EXPECT_EQ(Run({{kKeyDown, 0x41}, {0x102, 0x41}, {kKeyUp, 0x41}}),
            (std::vector<bool>{true, true, true}));
  EXPECT_EQ(ItemsOf(working_).size(), 2u);
  EXPECT_EQ(list_.changes, 2) << "the list is told once per recorded event";
  EXPECT_EQ(list_.scrolls, 1) << "and scrolled after a release";
}

TEST_F(KeyRecorderTest, WithRecordingOffEveryEventPasses) {
  model_.startRecord.Set(false, 0, kPeersOnly, kIfChanged);
  // The recording switch outranks the type: with it off, false comes back for each event and the
  // system passes it on.
  for (int type : {0, 1, 2, 3}) {
    SetParams(type, DelayMode::NoDelay, 0, 0);
    EXPECT_EQ(Run({{kKeyDown, 0x41}, {kKeyUp, 0x41}}), (std::vector<bool>{false, false}));
  }
  EXPECT_TRUE(ItemsOf(working_).empty());
  EXPECT_EQ(list_.changes, 0);
}

TEST_F(KeyRecorderTest, WithoutAValidGroupOnlyTheListRecords) {
  // One below the valid indexes 0 and 1, the first one past them, and one far beyond.
  for (int group : {-1, 2, 1000}) {
    SCOPED_TRACE(group);
    const std::vector<RecordItem> none;
    // The list outlives each round, so without this the count of 2 would hold only for the first
    // group.
    working_.Assign(&none, 1, false);
    SetParams(AssignType::Macro, DelayMode::NoDelay, 0, group);
    Run({{kKeyDown, 0x41}, {kKeyUp, 0x41}});
    EXPECT_EQ(ItemsOf(working_).size(), 2u);
    EXPECT_TRUE(GroupItems(0).empty());
    EXPECT_TRUE(GroupItems(1).empty());
  }
}

TEST_F(KeyRecorderTest, SingleKeyModeCapturesPressesOfKeysOnTheImage) {
  // The picture knows its keys by usage: A is 0x04, F1 0x3A. A picture asked by virtual-key
  // code would claim 0x41 and 0x70 instead and never find F1.
  image_.ids = {0x04, 0x3A, 0x41, 0x70};
  SetParams(AssignType::SingleKey, DelayMode::RealDelay, 10, 0);

  // Only the press is swallowed in this mode; the release goes on to the system. The press of B is
  // swallowed too, although the image does not have that key and nothing is captured.
  EXPECT_EQ(Run({{kKeyDown, 0x42}, {kKeyUp, 0x42}}), (std::vector<bool>{true, false}));
  EXPECT_EQ(model_.recordParams.Get(0).skcode, 0) << "B (usage 0x05) is not on the image";

  EXPECT_EQ(Run({{kKeyDown, 0x70}, {kKeyUp, 0x70}}), (std::vector<bool>{true, false}));
  // The virtual key 0x70 is translated before the image is asked, and the translated usage is what
  // gets stored.
  EXPECT_EQ(model_.recordParams.Get(0).skcode, 0x3A) << "F1";

  // System key messages, as sent while Alt is held, capture in the same way as ordinary ones.
  EXPECT_EQ(Run({{kSysKeyDown, 0x41}, {kSysKeyUp, 0x41}}), (std::vector<bool>{true, false}));
  EXPECT_EQ(model_.recordParams.Get(0).skcode, 0x04);
  EXPECT_TRUE(ItemsOf(working_).empty()) << "capturing records nothing";

  // A is on the image, so it is the type alone that lets both events pass here.
  SetParams(AssignType::MediaKey, DelayMode::RealDelay, 10, 0);
  EXPECT_EQ(Run({{kKeyDown, 0x41}, {kKeyUp, 0x41}}), (std::vector<bool>{false, false}));
}

TEST_F(KeyRecorderTest, TicksStartUnsetAndFollowTheLastEvent) {
  EXPECT_EQ(recorder_.RecordTicks(), KeyRecorder::kNoEvent);
  SetParams(AssignType::Macro, DelayMode::FixedDelay, 5, 0);
  // The step adds no time of its own, so the event happens at exactly 4242. The mode is
  // FixedDelay, which shows that the time is kept even where delays are not measured.
  now_ = 4242;
  Run({{kKeyDown, 0x41}});
  EXPECT_EQ(recorder_.RecordTicks(), 4242);
  recorder_.ResetTicks();
  EXPECT_EQ(recorder_.RecordTicks(), KeyRecorder::kNoEvent);
}

TEST_F(KeyRecorderTest, TheRegistrationEndsWithTheRecorder) {
  auto service = std::make_shared<testing::FakeHookService>();
  KeyboardHook hook(service);
  hook.Install();
  SetParams(AssignType::Macro, DelayMode::NoDelay, 0, 0);
  {
    ShapeVector<RecordItem> list;
    // The list view and the image may both be null; recording and swallowing work without them.
    KeyRecorder recorder(model_, list, nullptr, nullptr, hook);
    EXPECT_TRUE(service->Deliver(Key(kKeyDown, 0x41)));
  }
  EXPECT_FALSE(service->Deliver(Key(kKeyDown, 0x41)));
}

// The hook's thread records while the notifier stores new values from the driver service's
// peers into the same properties (run under the thread checker).
TEST(KeyRecorderThreadsTest, RecordingWhileThePeersChange) {
  // Two models whose properties are peers: the recorder works on window, while the thread below
  // stores into driver.
  ProfileModel window(false);
  ProfileModel driver(true);
  std::vector<RecordGroup> groups(1, RecordGroup(0, 0, L"Group 1"));
  driver.recordGroup.SetArray(&groups, 1, 0, kPeersOnly, kIfChanged);
  driver.startRecord.Set(true, 0, kPeersOnly, kIfChanged);
  RecordParam params;
  params.mode = DelayMode::FixedDelay;
  driver.recordParams.Set(params, 0, kPeersOnly, kIfChanged);
  // Events are recorded only once window has recording switched on, so the driver's values must
  // have arrived before the first delivery.
  Settle();

  auto service = std::make_shared<testing::FakeHookService>();
  KeyboardHook hook(service);
  hook.Install();
  ShapeVector<RecordItem> list;
  KeyRecorder recorder(window, list, nullptr, nullptr, hook);

  std::atomic<bool> done{false};
  std::thread peer([&] {
    for (int i = 0; !done.load(); ++i) {
      // The delay differs in each round, so each store brings a new value. Once the thread runs,
      // only it touches params, which keeps the test itself free of a race.
      params.delay = i;
      driver.recordParams.Set(params, 0, kPeersOnly, kIfChanged);
      // Rounds 0, 16, 32 and so on also grow the group array that the recorder writes into.
      if (i % 16 == 0) driver.recordGroup.Append(RecordGroup(i, 0, L"more"));
    }
  });
  constexpr int kPairs = 300;
  for (int i = 0; i < kPairs; ++i) {
    service->Deliver(Key(kKeyDown, 0x41));
    service->Deliver(Key(kKeyUp, 0x41));
  }
  // Must come before join(), because the peer loops until it sees the flag.
  done = true;
  peer.join();
  Settle();
  // 300 pairs must leave 600 entries, none lost or doubled. The delays are not compared, as they
  // depend on how the threads interleave.
  EXPECT_EQ(ItemsOf(list).size(), 2u * kPairs);
}

}  // namespace
}  // namespace kestrava::macro
