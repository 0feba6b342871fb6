/*
 * Pins down how properties with the same group and name work as peers. A write stores the value
 * and queues a notification; the notifier thread then lets the peers adopt it and runs the bound
 * handlers. Tests therefore wait for the deliveries before they look at a peer or a recorder,
 * whereas a property without a name calls its handler directly. The later tests cover bulk
 * assignment, copying and ShapeVector, whose operations return 0 when refused.
 */
#include "core/shape_type.h"

#include <gtest/gtest.h>

#include <string>

#include "core/shape_vector.h"
#include "tests/core/property_recorder.h"

namespace kestrava {
namespace {

using testing::PropertyRecorder;
using testing::WaitForDeliveries;

constexpr int kOne = 1;

// Two peers, each bound to its own recorder, as the window and the driver service are.
struct PeerPair : ::testing::Test {
  ShapeType<int> first{L"g", L"peer.pair", &kOne, 1, false};
  ShapeType<int> second{L"g", L"peer.pair", &kOne, 1, false};
  PropertyRecorder<int> firstCalls, secondCalls;

  void SetUp() override {
    first.Bind(&firstCalls, &PropertyRecorder<int>::Handle, 7);
    second.Bind(&secondCalls, &PropertyRecorder<int>::Handle, 8);
  }
  // The recorders are declared last and so destroyed first, while the properties are still bound
  // to them. Draining here keeps a late delivery from reaching a dead recorder.
  void TearDown() override { WaitForDeliveries(); }
};

TEST_F(PeerPair, SetOfTheStoredValueWithoutForceDoesNothing) {
  first.Set(1, 0, kNotifySelf, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(firstCalls.Count(), 0u);
  EXPECT_EQ(secondCalls.Count(), 0u);
}

TEST_F(PeerPair, ForcedSetReachesEveryPeerEvenWithAnEqualValue) {
  // Both peers already hold 1, so only the force flag gets this through. The 42 is passed along
  // untouched and must arrive at both handlers.
  first.Set(1, 42, kNotifySelf, kForce);
  WaitForDeliveries();
  ASSERT_EQ(firstCalls.Count(), 1u);
  ASSERT_EQ(secondCalls.Count(), 1u);
  EXPECT_EQ(firstCalls.Calls()[0].param, 42);
  EXPECT_EQ(secondCalls.Calls()[0].param, 42);
}

TEST_F(PeerPair, PeersAdoptTheValueAndEachHandlerSeesItsOwnTag) {
  // The second argument is the handler's param, not an index: the 3 comes back in the recorded
  // call below.
  first.Set(5, 3, kPeersOnly, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(second.At(0), 5);
  EXPECT_EQ(firstCalls.Count(), 0u) << "notifySelf false runs the peers' handlers only";
  auto calls = secondCalls.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tag, 8);
  EXPECT_EQ(calls[0].values, std::vector<int>{5});
  EXPECT_EQ(calls[0].param, 3);
}

TEST_F(PeerPair, OwnHandlerRunsOnTheNotifierThreadNeverInsideSet) {
  {
    // Deliveries wait for the handler lock, so nothing can run before Set returns.
    HandlerLockGuard hold;
    first.Set(9, 0, kNotifySelf, kIfChanged);
    EXPECT_EQ(firstCalls.Count(), 0u);
  }
  WaitForDeliveries();
  auto calls = firstCalls.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
  EXPECT_EQ(calls[0].tag, 7);
}

TEST_F(PeerPair, ScopesSelectTheTargets) {
  struct Case {
    int scope;
    size_t firstCount, secondCount;
  };
  // A value that matches none of the three named scopes selects nobody.
  constexpr int kNoScope = 2;
  for (const Case& c : {Case{kScopeSelf, 1, 0}, Case{kScopeAll, 1, 1}, Case{kScopeOthers, 0, 1},
                        Case{kNoScope, 0, 0}}) {
    SCOPED_TRACE(c.scope);
    firstCalls.Clear();
    secondCalls.Clear();
    first.Notify(0, kForce, c.scope);  // forced: the peer holds an equal value
    WaitForDeliveries();
    EXPECT_EQ(firstCalls.Count(), c.firstCount);
    EXPECT_EQ(secondCalls.Count(), c.secondCount);
  }
}

TEST_F(PeerPair, UnforcedNotifyFromAPeerWithAnEqualValueIsSkipped) {
  // Both peers still hold the initial 1, so there is nothing new to adopt and the handler is not
  // run.
  first.NotifyOthers(0, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(secondCalls.Count(), 0u) << "equal value from a peer";
  first.NotifyOthers(0, kForce);
  WaitForDeliveries();
  EXPECT_EQ(secondCalls.Count(), 1u) << "forced";
}

TEST_F(PeerPair, PostsAreDeliveredInOrderAndNothingIsCoalesced) {
  // Starts at 2 because 1 is already stored and would be suppressed. Values 2 to 49 make 48 posts,
  // and since param repeats the value, call i must carry i + 2.
  for (int v = 2; v < 50; ++v) first.Set(v, v, kPeersOnly, kIfChanged);
  WaitForDeliveries();
  auto calls = secondCalls.Calls();
  ASSERT_EQ(calls.size(), 48u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(calls[i].param, i + 2);
}

TEST(ShapeType, APostFromAHandlerIsDeliveredAfterTheCurrentNotification) {
  ShapeType<int> a(L"order", L"a", &kOne, 1, false);
  ShapeType<int> aPeer(L"order", L"a", &kOne, 1, false);
  ShapeType<int> b(L"order", L"b", &kOne, 1, false);
  Mutex m;
  std::vector<std::string> events;
  auto log = [&](std::string e) {
    std::lock_guard lock(m);
    events.push_back(std::move(e));
  };
  // The lambdas never use an owner; this only gives Bind an object to point to.
  int owner = 0;
  a.Bind(&owner, [&](int, const int*, int, int) {
    log("a begins");
    // Posted while the notification of a still has a peer to serve. It queues behind that one, so
    // "a peer" is logged before "b".
    b.Set(2, 0, kNotifySelf, kIfChanged);
    log("a ends");
  });
  aPeer.Bind(&owner, [&](int, const int*, int, int) { log("a peer"); });
  b.Bind(&owner, [&](int, const int*, int, int) { log("b"); });
  a.Set(5, 0, kNotifySelf, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(events, (std::vector<std::string>{"a begins", "a ends", "a peer", "b"}));
}

TEST(ShapeType, RegistrationWithoutForceStartsFromTheOldestPeer) {
  constexpr int kSeven = 7, kNine = 9;
  ShapeType<int> oldest(nullptr, L"reg.oldest", &kSeven, 1, false);
  // The last argument forces the registration: 9 is pushed to the older peer and replaces its 7.
  ShapeType<int> middle(nullptr, L"reg.oldest", &kNine, 1, false, true);
  WaitForDeliveries();
  // Passes 1 as its initial value but registers without force, so it gives that up for the 9 its
  // peers hold.
  ShapeType<int> newest(nullptr, L"reg.oldest", &kOne, 1, false);
  EXPECT_EQ(newest.At(0), oldest.At(0));
  EXPECT_EQ(oldest.At(0), 9) << "the forced registration pushed its value";
}

TEST(ShapeType, ForcedRegistrationPushesOnlyToPeersWithAnotherValue) {
  constexpr int kTwo = 2;
  ShapeType<int> same(nullptr, L"reg.force", &kTwo, 1, false);
  PropertyRecorder<int> calls;
  same.Bind(&calls, &PropertyRecorder<int>::Handle);
  ShapeType<int> pusher(nullptr, L"reg.force", &kTwo, 1, false, true);
  WaitForDeliveries();
  EXPECT_EQ(calls.Count(), 0u);

  constexpr int kThree = 3;
  // 3 differs from the 2 held by both earlier peers, so both adopt it. The recorder sees one call,
  // from the handler bound to the first of them.
  ShapeType<int> other(nullptr, L"reg.force", &kThree, 1, false, true);
  WaitForDeliveries();
  EXPECT_EQ(calls.Count(), 1u);
  EXPECT_EQ(same.At(0), 3);
  EXPECT_EQ(pusher.At(0), 3);
}

TEST(ShapeType, SameNameInAnotherGroupIsNotAPeer) {
  ShapeType<int> p0(L"profile0", L"grp.sel", &kOne, 1, false);
  ShapeType<int> p2(L"profile2", L"grp.sel", &kOne, 1, false);
  p0.Set(4, 0, kNotifySelf, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(p2.At(0), 1);
}

TEST(ShapeType, UnnamedPropertyCallsItsHandlerAtOnceOrNotAtAll) {
  ShapeType<int> unnamed(nullptr, nullptr, &kOne, 1, false);
  PropertyRecorder<int> calls;
  unnamed.Bind(&calls, &PropertyRecorder<int>::Handle, 3);

  // With no name there is no queue, so the handler has run on this thread by the time Set returns
  // and no wait is needed.
  unnamed.Set(2, 11, kNotifySelf, kIfChanged);
  ASSERT_EQ(calls.Count(), 1u) << "before Set returns";
  EXPECT_EQ(calls.Calls()[0].thread, std::this_thread::get_id());

  // A property without a name has no peers to reach, so neither call runs a handler, but the 3 is
  // still stored.
  unnamed.Set(3, 0, kPeersOnly, kIfChanged);
  unnamed.NotifyOthers(0, kForce);
  WaitForDeliveries();
  EXPECT_EQ(calls.Count(), 1u);
  EXPECT_EQ(unnamed.At(0), 3);

  // The value has not changed since the last Set, yet the handler runs: kIfChanged does not
  // silence a property's notification to itself here.
  unnamed.NotifySelf(5, kIfChanged);
  ASSERT_EQ(calls.Count(), 2u);
  EXPECT_EQ(calls.Calls()[1].param, 5);
}

TEST(ShapeType, BindAndFire) {
  ShapeType<int> p(nullptr, L"bind.fire", &kOne, 1, false);
  PropertyRecorder<int> calls;
  constexpr int kTag = kFirstUiThreadTag;
  p.BindAndFire(&calls, &PropertyRecorder<int>::Handle, kTag, kFireNow);
  ASSERT_EQ(calls.Count(), 1u) << "calls before returning";
  EXPECT_EQ(calls.Calls()[0].param, 0);
  EXPECT_EQ(calls.Calls()[0].tag, kTag);

  // Binding again replaces the earlier handler. If both stayed bound, this delivery would raise
  // the count to 3 instead of 2.
  p.BindAndFire(&calls, &PropertyRecorder<int>::Handle, kTag, kFireQueued);
  WaitForDeliveries();
  EXPECT_EQ(calls.Count(), 2u) << "queues a delivery to itself";

  // A number that is no named mode, such as 7, binds without firing, just like kNoFire.
  for (int fire : {int{kNoFire}, 7}) {
    p.BindAndFire(&calls, &PropertyRecorder<int>::Handle, kTag, fire);
    WaitForDeliveries();
    EXPECT_EQ(calls.Count(), 2u) << fire;
  }

  ShapeType<int> unbound(nullptr, L"bind.fire.null", &kOne, 1, false);
  unbound.BindAndFire(static_cast<PropertyRecorder<int>*>(nullptr), &PropertyRecorder<int>::Handle,
                      1, kFireNow);
  // A missing owner or a missing method leaves the property unbound, and even kFireNow then has
  // nothing to call.
  unbound.BindAndFire(&calls, nullptr, 1, kFireNow);
  EXPECT_FALSE(unbound.HasHandler());
  EXPECT_EQ(calls.Count(), 2u);
}

TEST(ShapeType, ReadersAndRangeErrors) {
  const int values[] = {4, 5, 6};
  ShapeType<int> p(nullptr, nullptr, values, 3, false);
  // IndexOf searches by value and returns the position, or -1 when the value is absent.
  EXPECT_EQ(p.IndexOf(6), 2);
  EXPECT_EQ(p.IndexOf(9), -1);
  EXPECT_EQ(p.Find(3), nullptr);
  EXPECT_EQ(*p.First(), 4);

  ShapeType<int> one(nullptr, nullptr, &kOne, 1, false);
  try {
    // One element means that 0 is the only valid index. The exception text reports both the length
    // and the index asked for.
    one.At(1);
    FAIL() << "no exception";
  } catch (const ShapeException& e) {
    EXPECT_EQ(e.Message(), L"Out of range( array length \"1\", access index \"1\"");
  }
}

TEST(ShapeType, AssignForms) {
  const int values[] = {4, 5, 6};
  ShapeType<int> p(nullptr, nullptr, values, 3, false);
  p.Assign(nullptr, 3, false);
  EXPECT_TRUE(p.Equals(values, 3)) << "null data with the same count keeps the elements";
  // The source is the property's own storage, so the assignment must not destroy the elements
  // before it has read them.
  p.Assign(p.Data(), 3, false);
  EXPECT_TRUE(p.Equals(values, 3));
  // With true as the last argument only the first element is read and then repeated, so the
  // pointer to 5 gives four fives.
  p.Assign(values + 1, 4, true);
  EXPECT_TRUE(p.EqualsAll(5, 4));
  p.Assign(nullptr, 2, false);
  EXPECT_TRUE(p.EqualsAll(0, 2)) << "another count gives default elements";
  p.Assign(values, 0, false);
  EXPECT_EQ(p.Count(), 0);
  EXPECT_EQ(p.Data(), nullptr);
  // An empty property matches no value, even when the count asked for is 0 as well.
  EXPECT_FALSE(p.EqualsAll(0, 0));
}

TEST(ShapeType, SetAllAndSetArraySuppressEqualContent) {
  // The true flag repeats the single value three times. With false, three elements would be read
  // from kOne, which has only one.
  ShapeType<int> p(nullptr, L"set.all", &kOne, 3, true);
  ShapeType<int> peer(nullptr, L"set.all", &kOne, 3, true);
  PropertyRecorder<int> calls;
  peer.Bind(&calls, &PropertyRecorder<int>::Handle);
  // The property already holds three ones, so this call and the array below change nothing and
  // post nothing.
  p.SetAll(1, 3, 0, kPeersOnly, kIfChanged);
  const int same[] = {1, 1, 1};
  p.SetArray(same, 3, 0, kPeersOnly, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(calls.Count(), 0u);
  // A fourth element is a change even though its value is the same as the others.
  p.SetAll(1, 4, 0, kPeersOnly, kIfChanged);
  WaitForDeliveries();
  ASSERT_EQ(calls.Count(), 1u);
  EXPECT_EQ(calls.Calls()[0].values, std::vector<int>(4, 1));
}

TEST(ShapeType, StringAndBoolProperties) {
  ShapeType<std::wstring> s(nullptr, L"str.prop", std::wstring());
  ShapeType<std::wstring> sPeer(nullptr, L"str.prop", std::wstring());
  s.Set(L"\\\\?\\hid#vid_1a2c", 1, kPeersOnly, kForce);
  ShapeType<bool> b(nullptr, L"bool.prop", false);
  ShapeType<bool> bPeer(nullptr, L"bool.prop", false);
  b.Set(true, 0, kPeersOnly, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(sPeer.At(0), L"\\\\?\\hid#vid_1a2c");
  EXPECT_TRUE(bPeer.At(0));
}

TEST(ShapeType, CopyIsANewPeerWithoutHandler) {
  constexpr int kFive = 5;
  ShapeType<int> source(nullptr, L"copy.src", &kFive, 1, false);
  PropertyRecorder<int> calls;
  source.Bind(&calls, &PropertyRecorder<int>::Handle);
  // The copy takes over the name and so becomes a peer of its source, but the binding stays
  // behind. Making it must not notify: the single call counted at the end comes from the Set
  // below.
  ShapeType<int> copy(source);
  EXPECT_EQ(copy.At(0), 5);
  EXPECT_FALSE(copy.HasHandler());
  copy.Set(6, 0, kPeersOnly, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(source.At(0), 6);
  EXPECT_EQ(calls.Count(), 1u);
}

TEST(ShapeVector, ListOperationsAndTheirRefusals) {
  ShapeVector<int> v(nullptr, L"vec.ops");
  ShapeVector<int> peer(nullptr, L"vec.ops");
  // The whole list is one element of the property, so a handler receives a vector and values[0] is
  // the complete list.
  PropertyRecorder<std::vector<int>> calls;
  peer.Bind(&calls, &PropertyRecorder<std::vector<int>>::Handle);

  EXPECT_EQ(v.Append(1), 1);
  // The result means success and is not the new size, so it stays 1 as the list grows.
  EXPECT_EQ(v.Append(2), 1);
  EXPECT_EQ(v.Append(3), 1);
  WaitForDeliveries();
  // Drops the calls of the three appends, so that the counts below cover only the later
  // operations.
  calls.Clear();

  struct Refusal {
    const char* what;
    std::function<int()> op;
  };
  // The list has three items, so 2 is the last index and 3 is already one past the end.
  for (const Refusal& r : {Refusal{"MoveUp(0)", [&] { return v.MoveUp(0); }},
                           Refusal{"MoveDown(last)", [&] { return v.MoveDown(2); }},
                           Refusal{"RemoveAt(Size)", [&] { return v.RemoveAt(3); }},
                           Refusal{"RemoveAt(-1)", [&] { return v.RemoveAt(-1); }},
                           Refusal{"MoveDown(-1)", [&] { return v.MoveDown(-1); }}}) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.op(), 0);
  }
  WaitForDeliveries();
  EXPECT_EQ(calls.Count(), 0u) << "refusals post nothing";
  EXPECT_EQ(v.Items(), (std::vector<int>{1, 2, 3}));

  // Moving up swaps an item with the one before it, moving down with the one after it, so 1, 2, 3
  // becomes 1, 3, 2 and then 3, 1, 2.
  EXPECT_EQ(v.MoveUp(2), 1);
  EXPECT_EQ(v.Items(), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(v.MoveDown(0), 1);
  EXPECT_EQ(v.Items(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(v.RemoveAt(1), 1);
  EXPECT_EQ(v.Items(), (std::vector<int>{3, 2}));
  EXPECT_EQ(v.Clear(), 1);
  EXPECT_EQ(v.Clear(), 1) << "Clear of an empty vector still notifies";
  WaitForDeliveries();
  auto c = calls.Calls();
  // One call each for MoveUp, MoveDown and RemoveAt and two for Clear; the second Clear arrives
  // although the peer's list is already empty.
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c.back().values[0], std::vector<int>{});
  EXPECT_EQ(peer.Size(), 0);
}

TEST(ShapeVector, EmptyPropertyRefusesAndThrows) {
  ShapeVector<int> v(nullptr, nullptr);
  // Removes the one element that holds the list. That is not the same as an empty list: Clear now
  // returns 0 instead of 1, and Items throws.
  v.Assign(nullptr, 0, false);
  EXPECT_EQ(v.Size(), 0);
  EXPECT_EQ(v.Append(1), 0);
  EXPECT_EQ(v.Clear(), 0);
  try {
    v.Items();
    FAIL() << "no exception";
  } catch (const ShapeException& e) {
    EXPECT_EQ(e.Message(), L"Out of range( array length \"0\", access index \"0\"");
  }
}

TEST(ShapeType, LoadGivesAStableCopyWhileOthersStore) {
  ShapeType<int> p(nullptr, L"load.stable", &kOne, 1, false);
  // Load hands out a snapshot. The Set below must not write into it, so it still shows 1 while the
  // property already returns 2.
  auto before = p.Load();
  p.Set(2, 0, kPeersOnly, kIfChanged);
  EXPECT_EQ((*before)[0], 1);
  EXPECT_EQ(p.Get(0), 2);
  // Get returns a default value for an index out of range, where At throws.
  EXPECT_EQ(p.Get(5), 0);
  WaitForDeliveries();
}

}  // namespace
}  // namespace kestrava
