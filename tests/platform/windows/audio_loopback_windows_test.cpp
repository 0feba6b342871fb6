// WASAPI loopback of the default output: where the system has an output device, the capture
// opens in 16-bit samples at the output's rate and channel count, and reading it never fails
// while the device stays. Samples come in whole frames.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio_loopback.h"

namespace kestrava::platform {
namespace {

using namespace std::chrono_literals;

TEST(AudioLoopbackWindowsTest, CapturesTheDefaultOutputIn16Bits) {
  std::unique_ptr<AudioLoopbackStream> stream = OpenAudioLoopback();
  // Wine 8 opens the stream but has no loopback capture client; its reason is on stderr.
  if (!stream) GTEST_SKIP() << "no default audio output or no loopback capture here";
  const AudioFormat format = stream->Format();
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_GT(format.channels, 0);
  EXPECT_GT(format.sampleRate, 0u);

  std::vector<int16_t> samples;
  for (int poll = 0; poll < 5; ++poll) {
    ASSERT_TRUE(stream->Read(samples));
    std::this_thread::sleep_for(100ms);  // the capture's own poll period
  }
  EXPECT_EQ(samples.size() % format.channels, 0u);
}

}  // namespace
}  // namespace kestrava::platform
