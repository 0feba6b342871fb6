// The music step against the in-process keyboard emulator: the level of a block, the frame for
// the keyboard's active profile in "mode.gp.sel", the pause, the handler lock, and the colour
// timer. Bytes and order come from the emulator's report log; pauses from a recording sleeper.
#include "lighting/music_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <vector>

#include "core/profile_model.h"
#include "core/shape_notifier.h"
#include "device/hid_device.h"
#include "device/pause.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "lighting/music_color_timer.h"

namespace kestrava::lighting {
namespace {

using emulator::ReportDirection;
using emulator::ReportLogEntry;
using std::chrono::milliseconds;
using Report = std::array<uint8_t, 8>;

TEST(MusicLevelTest, StepsOfTheLastSample) {
  struct Case {
    int sample;
    int level;
  };
  // The magnitude decides, in steps of 768 (768, 1536, 2304, 3072) except the last, which comes at
  // 3584. Pairs such as 767/768 and 3583/3584 pin each threshold from both sides. The negative
  // rows show that the sign is dropped; -32768 matters because its magnitude does not fit in
  // int16_t.
  const Case cases[] = {
      {0, 0},    {700, 0},  {767, 0},   {-767, 0},   {768, 1},   {-768, 1},
      {1535, 1}, {1536, 2}, {2303, 2},  {2304, 3},   {3071, 3},  {3072, 4},
      {3583, 4}, {3584, 5}, {32767, 5}, {-32768, 5}, {-3584, 5}, {-3583, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(MusicLevel(static_cast<int16_t>(c.sample)), c.level);
  }
}

TEST(MusicLevelTest, OnlyTheLastSampleOfABlockCounts) {
  const int16_t loudThenQuiet[] = {-32768, 32767, 10};
  const int16_t quietThenLoud[] = {0, 0, -32768};
  const int16_t silent[] = {0, 0, 0, 0};
  // The last sample, 10, gives level 0 although both samples before it are at full scale.
  EXPECT_EQ(MusicLevelOfBlock(loudThenQuiet, 3), 0);
  EXPECT_EQ(MusicLevelOfBlock(quietThenLoud, 3), 5);
  EXPECT_EQ(MusicLevelOfBlock(silent, 4), 0);
  // A count of 2 ends the block at the second 0, so the -32768 behind it must not be taken as the
  // last sample.
  EXPECT_EQ(MusicLevelOfBlock(quietThenLoud, 2), 0) << "count marks the end of the block";
  // An empty block has no last sample: level 0 must come back without reading through the null
  // pointer.
  EXPECT_EQ(MusicLevelOfBlock(nullptr, 0), 0);
}

// Runs a MusicStep against an emulated keyboard. Members are built in declaration order, so
// keyboard_ comes before the device_ whose transport uses it, and device_ and model_ come before
// step_; reordering them would hand step_ objects that do not exist yet.
class MusicStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_->Open(0x1A2C, {0x8B03}, 1, 7));
    // Frames() counts from here, whatever opening the device may have logged.
    keyboard_->ClearLog();
    // The timer is a single shared instance, so its count and colour would otherwise carry over
    // from the test before.
    MusicColorTimer::Instance().Reset();
  }

  void SelectProfile(int profile) { model_.modeGpSel.Assign(&profile, 1, false); }

  // Music frames sent so far (every set report in the log).
  std::vector<Report> Frames() const {
    std::vector<Report> frames;
    for (const ReportLogEntry& e : keyboard_->Log()) {
      if (e.direction == ReportDirection::kSet) frames.push_back(e.bytes);
    }
    return frames;
  }

  std::shared_ptr<emulator::Keyboard> keyboard_ = std::make_shared<emulator::Keyboard>();
  std::unique_ptr<device::HidDevice> device_ = std::make_unique<device::HidDevice>(
      device::kConfigAttempts, emulator::InProcessSimTransport(keyboard_));
  ProfileModel model_{false};
  MusicStep step_{*device_, model_};
};

TEST_F(MusicStepTest, FrameCarriesTheMusicModeOfTheSelectedProfile) {
  struct Case {
    int profile;
    uint8_t musicMode;
  };
  const Case cases[] = {{0, 4}, {1, 13}, {2, 25}};
  std::vector<milliseconds> pauses;
  device::ScopedSleeper sleeper([&](milliseconds d) { pauses.push_back(d); });
  const int16_t loud[] = {0, -32768};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    keyboard_->ClearLog();
    pauses.clear();
    // Colour 6 appears nowhere else in the expected frame, so byte 5 can be told apart as the
    // timer's colour.
    MusicColorTimer::Instance().Reset(0, 6);
    SelectProfile(c.profile);
    step_.OnSamples(loud, 2);
    // Byte 2 is the profile's mode, byte 3 the level (the last sample, -32768, gives 5) and byte 5
    // the colour. Comparing the whole list also shows that one block sends exactly one frame.
    EXPECT_EQ(Frames(), (std::vector<Report>{{7, 0xF7, c.musicMode, 5, 0, 6, 0, 0}}));
    EXPECT_EQ(pauses, std::vector<milliseconds>{milliseconds(20)});
    EXPECT_EQ(MusicColorTimer::Instance().FrameCounter(), 1);
  }
}

TEST_F(MusicStepTest, ProfileOutsideTheThreeSendsNothingButKeepsTheBeat) {
  std::vector<milliseconds> pauses;
  device::ScopedSleeper sleeper([&](milliseconds d) { pauses.push_back(d); });
  // 3000 lies between 2304 and 3071, so this block has level 3 and silence cannot explain the
  // empty log.
  const int16_t block[] = {3000};
  // Just below the valid profiles, just above them, and far above them.
  for (int profile : {-1, 3, 100}) {
    SCOPED_TRACE(profile);
    keyboard_->ClearLog();
    pauses.clear();
    MusicColorTimer::Instance().Reset();
    SelectProfile(profile);
    step_.OnSamples(block, 1);
    EXPECT_TRUE(keyboard_->Log().empty());
    EXPECT_EQ(pauses, std::vector<milliseconds>{milliseconds(20)});
    EXPECT_EQ(MusicColorTimer::Instance().FrameCounter(), 1) << "the colour timer still counts";
  }
}

TEST_F(MusicStepTest, HoldsTheHandlerLockFromFrameToPauseEnd) {
  // During the pause the frame is already out and no other thread can take the handler lock.
  size_t framesAtPause = 0;
  // Starts as true so that the test fails if the sleeper is not called at all.
  bool otherThreadGotLock = true;
  // Runs in the middle of OnSamples, in place of the real pause. The lock is recursive, so the
  // thread holding it could take it again; only a try from another thread shows that it is held.
  // get() waits for that answer before the pause ends.
  device::ScopedSleeper sleeper([&](milliseconds) {
    framesAtPause = Frames().size();
    otherThreadGotLock = std::async(std::launch::async, [] {
                           RecursiveMutex& lock = ShapeNotifier::Instance().HandlerLock();
                           if (!lock.try_lock()) return false;
                           lock.unlock();
                           return true;
                         }).get();
  });
  SelectProfile(1);
  const int16_t block[] = {1000};
  step_.OnSamples(block, 1);
  EXPECT_EQ(framesAtPause, 1u);
  EXPECT_FALSE(otherThreadGotLock);

  // Afterwards the lock is free again.
  EXPECT_TRUE(std::async(std::launch::async, [] {
                RecursiveMutex& lock = ShapeNotifier::Instance().HandlerLock();
                if (!lock.try_lock()) return false;
                lock.unlock();
                return true;
              }).get());
}

TEST_F(MusicStepTest, AnUnpluggedKeyboardLosesTheFrameAndKeepsTheBeat) {
  std::vector<milliseconds> pauses;
  device::ScopedSleeper sleeper([&](milliseconds d) { pauses.push_back(d); });
  SelectProfile(2);
  keyboard_->Unplug();
  const int16_t loud[] = {5000};
  step_.OnSamples(loud, 1);
  EXPECT_EQ(pauses, std::vector<milliseconds>{milliseconds(20)});
  EXPECT_EQ(MusicColorTimer::Instance().FrameCounter(), 1);

  keyboard_->Plug();
  // The device is opened again after the replug and the log cleared, so Frames() below holds only
  // what the next block sends.
  ASSERT_TRUE(device_->Open(0x1A2C, {0x8B03}, 1, 7));
  keyboard_->ClearLog();
  // 800 gives level 1 where the lost block had level 5, so a repeated frame could not pass for the
  // new one.
  const int16_t quiet[] = {800};
  step_.OnSamples(quiet, 1);
  EXPECT_EQ(Frames(), (std::vector<Report>{{7, 0xF7, 25, 1, 0, 0, 0, 0}}))
      << "the lost frame is not sent again";
}

TEST_F(MusicStepTest, ColourChangesOnlyEvery11To13Frames) {
  device::ScopedSleeper sleeper([](milliseconds) {});
  SelectProfile(0);
  MusicColorTimer& timer = MusicColorTimer::Instance();
  // A known start: the first frame must carry colour 3, and the first cycle counts from 0.
  timer.Reset(0, 3);
  const int16_t block[] = {0};
  constexpr size_t kFrames = 400;
  std::vector<int> counters;
  std::vector<int> colors;  // the timer's colour after each step
  for (size_t i = 0; i < kFrames; ++i) {
    step_.OnSamples(block, 1);
    counters.push_back(timer.FrameCounter());
    colors.push_back(timer.Color());
  }
  const std::vector<Report> frames = Frames();
  ASSERT_EQ(frames.size(), kFrames);
  EXPECT_EQ(frames[0][5], 3);

  size_t lastRestart = 0;  // frames counted from 1
  int cycles = 0;
  for (size_t i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    // A frame carries the colour drawn before it; a new colour shows from the next frame on.
    if (i + 1 < kFrames) {
      EXPECT_EQ(frames[i + 1][5], colors[i]);
    }
    EXPECT_LE(colors[i], 7);
    // A count of 0 after a step marks a restart; with any other count the cycle goes on and the
    // colour must stay.
    if (counters[i] != 0) {
      if (i > 0) {
        EXPECT_EQ(colors[i], colors[i - 1]) << "colour kept within a cycle";
      }
      continue;
    }
    // Steps since the last restart. Restarts at i = 10 and i = 23, for example, give 11 - 0 = 11
    // and 24 - 11 = 13.
    const size_t length = i + 1 - lastRestart;
    EXPECT_GE(length, 11u);
    EXPECT_LE(length, 13u);
    lastRestart = i + 1;
    ++cycles;
  }
  // With cycles of at most 13 frames, 400 frames complete at least 400 / 13 = 30. Without this
  // check, a timer that did not restart at all would pass the loop.
  EXPECT_GE(cycles, static_cast<int>(kFrames / 13));
}

TEST_F(MusicStepTest, ARestartDrawsANewColour) {
  // From a count that must restart, every starting colour gets a freshly drawn one; over the
  // eight starting colours the draw cannot always return the colour it started from.
  std::set<int> changed;
  for (int color = 0; color < 8; ++color) {
    // The longest cycle, 13 frames, counts 1 to 12 and then 0, so from 12 the next step has to
    // restart.
    MusicColorTimer::Instance().Reset(12, color);
    MusicColorTimer::Instance().Advance();
    EXPECT_EQ(MusicColorTimer::Instance().FrameCounter(), 0);
    const int drawn = MusicColorTimer::Instance().Color();
    EXPECT_LE(drawn, 7);
    // A draw may return the starting colour, so one unchanged colour is no failure; only eight out
    // of eight would be.
    if (drawn != color) changed.insert(color);
  }
  EXPECT_FALSE(changed.empty());
}

}  // namespace
}  // namespace kestrava::lighting
