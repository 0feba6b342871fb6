// The music mode with real audio: a PulseAudio daemon of the test's own plays a loud tone and
// then silence into a null sink, the capture listens to that sink's monitor, and the music step
// sends frames to the in-process emulated keyboard, whose report log is then checked. Also the
// ways a real server lets the capture down: absent, without an output, or dying mid-capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/profile_model.h"
#include "device/hid_device.h"
#include "emulator/keyboard.h"
#include "emulator/sim_transport.h"
#include "lighting/audio_loopback_capture.h"
#include "lighting/music_step.h"
#include "lighting/wav_file_loopback.h"
#include "platform/audio_loopback.h"
#include "tests/lighting/pulse_daemon.h"
#include "tests/lighting/tone_wav.h"
#include "tests/support/wait_until.h"

namespace kestrava::lighting {
namespace {

using emulator::ReportDirection;
using emulator::ReportLogEntry;
using std::chrono::milliseconds;
using testing::PulseDaemon;

using testing::WaitUntil;

class MusicAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseDaemon::Installed()) GTEST_SKIP() << "pulseaudio, pactl or paplay is not installed";
    unsetenv(WavFileLoopback::kEnvironmentVariable);
  }

  // Points this process's Pulse clients at the daemon; set before any capture thread starts.
  static void UseServer(const std::string& server) { setenv("PULSE_SERVER", server.c_str(), 1); }
};

TEST_F(MusicAudioTest, FramesFollowTheSoundThatPlays) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  UseServer(daemon.Server());

  auto keyboard = std::make_shared<emulator::Keyboard>();
  device::HidDevice hid(device::kConfigAttempts, emulator::InProcessSimTransport(keyboard));
  ASSERT_TRUE(hid.Open(0x1A2C, {0x8B03}, 1, 7));
  ProfileModel model(false);
  const int profile = 2;
  model.modeGpSel.Assign(&profile, 1, false);
  MusicStep step(hid, model);

  std::mutex mutex;
  std::optional<platform::AudioFormat> format;
  std::atomic<bool> ended{false};
  AudioLoopbackCapture capture;
  AudioLoopbackCapture::Callbacks callbacks;
  callbacks.onFormat = [&](const platform::AudioFormat& f) {
    std::lock_guard lock(mutex);
    format = f;
  };
  callbacks.onSamples = [&](const int16_t* samples, size_t count, int, int, int) {
    step.OnSamples(samples, count);
  };
  callbacks.onEnd = [&] { ended = true; };
  capture.SetCallbacks(callbacks);

  keyboard->ClearLog();
  ASSERT_TRUE(capture.Start());
  // The sink plays silence until the tone starts; a few frames of it come first.
  ASSERT_TRUE(WaitUntil([&] { return keyboard->Log().size() >= 3; }, std::chrono::seconds(10)))
      << daemon.Log();
  platform::AudioFormat f;
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(format.has_value());
    f = *format;
  }
  EXPECT_EQ(f.bitsPerSample, 16);

  const std::string wav = daemon.Folder() + "/tone.wav";
  testing::WriteToneThenSilence(wav, f, 1500, 1200);
  ASSERT_EQ(daemon.RunClient({"paplay", wav}), 0);
  // The capture runs a block behind what plays: wait for the silence after the tone.
  EXPECT_TRUE(WaitUntil([&] { return testing::QuietFramesAfterTheTone(keyboard->Log()) >= 8; }))
      << daemon.Log();
  capture.StopAndWait();
  EXPECT_TRUE(ended);

  std::vector<ReportLogEntry> log = keyboard->Log();
  ASSERT_GE(log.size(), 15u);
  std::string levels;  // one digit per frame
  for (const ReportLogEntry& e : log) {
    SCOPED_TRACE(levels.size());
    EXPECT_EQ(e.direction, ReportDirection::kSet);
    EXPECT_EQ(e.bytes[0], 7);
    EXPECT_EQ(e.bytes[1], 0xF7);
    EXPECT_EQ(e.bytes[2], 25) << "music mode of profile 2";
    EXPECT_EQ(e.bytes[4], 0);
    EXPECT_LE(e.bytes[5], 7);
    EXPECT_EQ(e.bytes[6], 0);
    EXPECT_EQ(e.bytes[7], 0);
    levels += static_cast<char>('0' + e.bytes[3]);
  }
  // Silence, the tone at full level, silence again: nothing in between.
  const size_t firstLoud = levels.find('5');
  const size_t lastLoud = levels.rfind('5');
  ASSERT_NE(firstLoud, std::string::npos) << levels;
  EXPECT_GE(firstLoud, 3u) << levels;
  EXPECT_EQ(levels.find_first_not_of('0'), firstLoud) << levels;
  EXPECT_EQ(levels.substr(firstLoud, lastLoud - firstLoud + 1).find_first_not_of('5'),
            std::string::npos)
      << levels;
  EXPECT_GE(lastLoud - firstLoud + 1, 9u) << "1.5 s of tone " << levels;
  EXPECT_EQ(levels.find_first_not_of('0', lastLoud + 1), std::string::npos) << levels;
  EXPECT_GE(levels.size() - lastLoud - 1, 8u) << "1.6 s of silence " << levels;

  // One frame per poll: 100 ms of poll plus the frame's 20 ms, upward tolerance only.
  std::vector<double> gaps;
  for (size_t i = 1; i < log.size(); ++i) {
    gaps.push_back(static_cast<double>(log[i].micros - log[i - 1].micros) / 1000.0);
  }
  std::vector<double> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  std::printf("levels %s; gaps %.1f min, %.1f median, %.1f max ms\n", levels.c_str(),
              sorted.front(), sorted[sorted.size() / 2], sorted.back());
  EXPECT_GE(sorted.front(), 119.0);
  EXPECT_LE(sorted[sorted.size() / 2], 135.0) << "median gap";
  EXPECT_LE(sorted.back(), 400.0);
}

TEST_F(MusicAudioTest, ServerThatDiesEndsTheCapture) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  UseServer(daemon.Server());

  std::atomic<int> blocks{0};
  std::atomic<bool> ended{false};
  AudioLoopbackCapture capture;
  AudioLoopbackCapture::Callbacks callbacks;
  callbacks.onSamples = [&](const int16_t*, size_t, int, int, int) { ++blocks; };
  callbacks.onEnd = [&] { ended = true; };
  capture.SetCallbacks(callbacks);
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return blocks.load() >= 2; }, std::chrono::seconds(10)));

  daemon.Kill();
  ASSERT_TRUE(WaitUntil([&] { return ended.load(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(capture.Running());

  // With the server gone a new capture ends at once, and quietly.
  ended = false;
  const int before = blocks.load();
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return ended.load(); }, std::chrono::seconds(5)));
  EXPECT_EQ(blocks.load(), before);
  capture.StopAndWait();
}

TEST_F(MusicAudioTest, NoServerOrNoOutputOpensNothing) {
  UseServer("unix:/nonexistent/kestrava/native");
  EXPECT_EQ(platform::OpenAudioLoopback(), nullptr);

  PulseDaemon noSink(false);
  ASSERT_TRUE(noSink.Ready()) << noSink.Log();
  UseServer(noSink.Server());
  EXPECT_EQ(platform::OpenAudioLoopback(), nullptr) << "a server without any output";

  std::atomic<bool> ended{false};
  std::atomic<int> blocks{0};
  AudioLoopbackCapture capture;
  AudioLoopbackCapture::Callbacks callbacks;
  callbacks.onSamples = [&](const int16_t*, size_t, int, int, int) { ++blocks; };
  callbacks.onEnd = [&] { ended = true; };
  capture.SetCallbacks(callbacks);
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return ended.load(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(capture.Running());
  EXPECT_EQ(blocks.load(), 0);
}

}  // namespace
}  // namespace kestrava::lighting
