/*
 * Checks the starting values of a freshly built profile model and then how two instances in one
 * process stay in step. A property in one instance and its namesake in the other act as peers, so
 * a write on one side is queued and adopted on the other. The tests therefore write, wait for the
 * deliveries and only then read the other side.
 */
#include "core/profile_model.h"

#include <gtest/gtest.h>

#include "tests/core/property_recorder.h"

namespace kestrava {
namespace {

using testing::PropertyRecorder;
using testing::WaitForDeliveries;

TEST(ProfileModel, FreshModelHoldsTheInitialValues) {
  ProfileModel m(false);
  EXPECT_EQ(m.keyboardVersion.At(0), -1);
  for (ShapeType<int>* p : {&m.executionMode, &m.sysInit, &m.funcSelection, &m.profileSel,
                            &m.ledModeSel, &m.recordTransfer, &m.recordHooker, &m.modeGpSel}) {
    SCOPED_TRACE(p->Name());
    EXPECT_TRUE(p->EqualsAll(0, 1));
  }
  for (ShapeType<bool>* p : {&m.factoryReset, &m.hidInserted, &m.resetFactory, &m.startRecord}) {
    SCOPED_TRACE(p->Name());
    EXPECT_TRUE(p->EqualsAll(false, 1));
  }
  EXPECT_TRUE(m.keyStateArray.EqualsAll(0, 104));
  EXPECT_TRUE(m.recordedKeys.EqualsAll(0, 12));
  EXPECT_TRUE(m.singleKeys.EqualsAll(0, 12));
  EXPECT_EQ(m.sysDeviceChanged.At(0), L"");
  EXPECT_EQ(m.recordParams.At(0), RecordParam{});
  EXPECT_EQ(m.usbInfo.At(0), UsbInfo{});
  EXPECT_EQ(m.selKeys.At(0), kit::CoordButtonInfo{});
  EXPECT_EQ(m.recordGroup.Size(), 0);
  EXPECT_EQ(m.functionKey.Size(), 0);
  EXPECT_EQ(m.compseKey.Size(), 0);
  const int counts[] = {5, 14, 26};
  const wchar_t* groups[] = {L"profile0", L"profile1", L"profile2"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* g = m.Profile(i);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->modeSel.Group(), groups[i]);
    EXPECT_STREQ(g->modeDatArr.Group(), groups[i]);
    EXPECT_TRUE(g->modeSel.EqualsAll(0, 1));
    // The second argument is the expected element count, so the three profiles must hold 5, 14 and
    // 26 entries, each with the same defaults.
    EXPECT_TRUE(g->modeDatArr.EqualsAll(
        ProfileModel::ModeDat{.brightness = 7, .colorIndex = 0, .speed = 4}, counts[i]));
  }
  EXPECT_EQ(m.Profile(3), nullptr);
  EXPECT_EQ(m.Profile(-1), nullptr);
  EXPECT_STREQ(m.executionMode.Name(), L"driver.0-keyboard.1-pc.2-pc&kb");
  WaitForDeliveries();
}

// The window's instance first, then the driver service's with force, as the program builds them.
struct TwoInstances : ::testing::Test {
  ProfileModel window{false};
  // Members are constructed in declaration order, so swapping these two lines would let the driver
  // register before the window exists.
  ProfileModel driver{true};
  // The driver's forced registration pushes its initial values; let them land first, as they do
  // before the window starts writing.
  void SetUp() override { WaitForDeliveries(); }
  void TearDown() override { WaitForDeliveries(); }
};

TEST_F(TwoInstances, ValuesTravelBetweenTheInstances) {
  PropertyRecorder<int> windowCalls, driverCalls;
  window.profile1.modeSel.Bind(&windowCalls, &PropertyRecorder<int>::Handle, 101);
  driver.profile1.modeSel.Bind(&driverCalls, &PropertyRecorder<int>::Handle, 1);
  window.profile1.modeSel.Set(13, 0, kNotifySelf, kIfChanged);
  WaitForDeliveries();
  ASSERT_EQ(windowCalls.Count(), 1u);
  ASSERT_EQ(driverCalls.Count(), 1u);
  EXPECT_EQ(windowCalls.Calls()[0].tag, 101);
  EXPECT_EQ(driverCalls.Calls()[0].tag, 1);
  EXPECT_EQ(driver.profile1.modeSel.At(0), 13);
  // The same property in the other two profiles belongs to another group, so the 13 must not leak
  // into it.
  EXPECT_EQ(driver.profile0.modeSel.At(0), 0);
  EXPECT_EQ(driver.profile2.modeSel.At(0), 0);
}

TEST_F(TwoInstances, ProfileSelWithoutNotifySelfIsAdoptedSilently) {
  PropertyRecorder<int> windowCalls;
  window.profileSel.Bind(&windowCalls, &PropertyRecorder<int>::Handle, 100);
  // The window stores 2 itself, but its own handler stays silent; only the driver side is
  // notified.
  window.profileSel.Set(2, 0, kPeersOnly, kIfChanged);
  WaitForDeliveries();
  EXPECT_EQ(windowCalls.Count(), 0u);
  EXPECT_EQ(driver.profileSel.At(0), 2);
}

TEST_F(TwoInstances, InPlaceChangeThenNotifyReachesThePeer) {
  window.profile2.modeDatArr.Modify([](ProfileModel::ModeDat* d, int n) {
    ASSERT_EQ(n, 26);
    // Index 25 is the last of the 26 entries. Its neighbour 24 is checked below to show that
    // nothing else changed.
    d[25].brightness = 3;
  });
  // Modify edits the window's elements in place, and this call sends them out. No force is needed,
  // because the driver still holds 7 where the window now has 3.
  window.profile2.modeDatArr.Notify(0, kIfChanged, kScopeAll);
  WaitForDeliveries();
  EXPECT_EQ(driver.profile2.modeDatArr.At(25).brightness, 3);
  EXPECT_EQ(driver.profile2.modeDatArr.At(24).brightness, 7);
}

TEST_F(TwoInstances, RecordGroupRegistersWithoutForceAndCopiesTheWindowsList) {
  window.recordGroup.Append(RecordGroup(4, Macro, L"Group 1", {{4, 1, 10, L"A"}}));
  WaitForDeliveries();
  // This model registers with force, yet its empty list must not overwrite the window's. A size of
  // 1 shows that the list was taken from the existing peer.
  ProfileModel late(true);
  ASSERT_EQ(late.recordGroup.Size(), 1);
  EXPECT_EQ(late.recordGroup.Item(0).name, L"Group 1");
}

}  // namespace
}  // namespace kestrava
