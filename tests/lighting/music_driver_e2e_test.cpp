// The music mode as the program runs it: the window selects profile 3's music mode, the driver
// service sends the mode and starts its own loopback capture, and the sound that a private
// PulseAudio daemon plays becomes music frames on the emulated keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "lighting/wav_file_loopback.h"
#include "tests/lighting/pulse_daemon.h"
#include "tests/lighting/tone_wav.h"
#include "tests/support/driver_rig.h"
#include "tests/support/wait_until.h"

namespace kestrava::lighting {
namespace {

using std::chrono::milliseconds;

TEST(MusicModeThroughTheDriverService, ToneThenSilenceOnProfileThree) {
  if (!testing::PulseDaemon::Installed()) GTEST_SKIP() << "pulseaudio, pactl or paplay missing";
  unsetenv(WavFileLoopback::kEnvironmentVariable);
  testing::PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  setenv("PULSE_SERVER", daemon.Server().c_str(), 1);

  auto keyboard = std::make_shared<emulator::Keyboard>();
  keyboard->SetActiveProfile(3);
  testing::DriverRig rig(keyboard, nullptr, testing::kKeyboardSettings, true);
  rig.SysInit();
  ASSERT_EQ(rig.window->profileSel.At(0), 2);

  keyboard->ClearLog();
  rig.window->profile2.modeSel.Set(25, 0, kNotifySelf, kIfChanged);
  testing::DriverRig::Settle();
  // A fresh null sink stays quiet for a while; wait for the first frames of its silence.
  ASSERT_TRUE(testing::WaitUntil([&] { return keyboard->Log().size() >= 4; })) << daemon.Log();

  const std::string wav = daemon.Folder() + "/tone.wav";
  platform::AudioFormat cd;
  cd.sampleRate = 44100;
  cd.channels = 2;
  cd.bitsPerSample = 16;
  testing::WriteToneThenSilence(wav, cd, 1500, 1200);
  ASSERT_EQ(daemon.RunClient({"paplay", wav}), 0);
  // The capture runs a block behind what plays: wait for the silence after the tone.
  EXPECT_TRUE(testing::WaitUntil([&] {
    return testing::QuietFramesAfterTheTone(keyboard->Log()) >= 6;
  })) << daemon.Log();
  rig.window->profile2.modeSel.Set(0, 0, kNotifySelf, kIfChanged);
  testing::DriverRig::Settle();
  // The capture ends after its current block; the service's end waits for it, so that the log
  // is complete.
  rig.driver.reset();

  const auto log = keyboard->Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].bytes, (std::array<uint8_t, 8>{7, 0xF7, 25, 7, 4, 0, 0, 0})) << "the mode first";
  std::string levels;
  std::vector<int64_t> times;
  size_t i = 1;
  for (; i < log.size() && !(log[i].bytes[2] == 0 && log[i].bytes[1] == 0xF7); ++i) {
    ASSERT_EQ(log[i].bytes[1], 0xF7);
    ASSERT_EQ(log[i].bytes[2], 25) << "frames of profile 3's music mode";
    levels += static_cast<char>('0' + log[i].bytes[3]);
    times.push_back(log[i].micros);
  }
  ASSERT_LT(i, log.size()) << "mode 0 was sent at the end";
  const size_t firstLoud = levels.find('5'), lastLoud = levels.rfind('5');
  ASSERT_NE(firstLoud, std::string::npos) << levels;
  EXPECT_EQ(levels.find_first_not_of('0'), firstLoud) << levels;
  EXPECT_EQ(levels.substr(firstLoud, lastLoud - firstLoud + 1).find_first_not_of('5'),
            std::string::npos)
      << levels;
  EXPECT_GE(lastLoud - firstLoud + 1, 9u) << levels;
  EXPECT_GE(levels.size() - lastLoud - 1, 6u) << "silence after the tone " << levels;
  for (size_t k = 1; k < times.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_GE(times[k] - times[k - 1], 100000);
    EXPECT_LE(times[k] - times[k - 1], 400000);
  }
}

}  // namespace
}  // namespace kestrava::lighting
