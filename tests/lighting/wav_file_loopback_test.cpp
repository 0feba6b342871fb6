// The WAV-file source: what it accepts, how it converts to 16 bits, and how reads follow the
// clock, repeat the file and drop what a stalled reader missed.
#include "lighting/wav_file_loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "lighting/audio_loopback_capture.h"

namespace kestrava::lighting {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// RIFF numbers are little-endian, so the low byte goes first; Put32 keeps the same order by
// writing its low half first.
void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A RIFF/WAVE file around raw sample bytes; extensible puts the format tag in the sub-format.
std::string Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                const std::string& data, bool extensible = false) {
  std::string fmt;
  Put16(fmt, extensible ? 0xFFFE : tag);
  Put16(fmt, channels);
  Put32(fmt, rate);
  // Bytes per second, then bytes per frame: 1000 Hz mono at 24 bits gives 3000 and 3.
  Put32(fmt, rate * channels * bits / 8);
  Put16(fmt, static_cast<uint16_t>(channels * bits / 8));
  Put16(fmt, bits);
  if (extensible) {
    // Size of what follows in the format chunk: 2 + 4 + 2 + 14 = 22 bytes. Changing any field
    // below means changing this number.
    Put16(fmt, 22);
    Put16(fmt, bits);
    Put32(fmt, 3);
    Put16(fmt, tag);
    fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string body = "WAVE";
  body += "LIST";  // a chunk to skip, of odd length and so padded
  // The size says 3 although four bytes follow, because RIFF does not count the pad byte. A reader
  // that skips only 3 would look for "fmt " one byte too early.
  Put32(body, 3);
  body += std::string("abc\0", 4);
  body += "fmt ";
  Put32(body, static_cast<uint32_t>(fmt.size()));
  body += fmt;
  body += "data";
  Put32(body, static_cast<uint32_t>(data.size()));
  body += data;
  std::string file = "RIFF";
  // The RIFF size starts counting at "WAVE" and leaves out the eight bytes of "RIFF" and the size
  // itself.
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

std::string Pcm16(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
  return s;
}

class WavFileLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, so tests of this fixture running side by side do
    // not delete each other's files.
    folder_ = fs::temp_directory_path() /
              (std::string("kestrava-wav-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Write(const std::string& bytes) {
    // Appended, not concatenated: GCC 12 warns falsely about `"f" + std::string` at -O3.
    std::string name = "f";
    name += std::to_string(count_++);
    name += ".wav";
    const fs::path file = folder_ / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // A clock the test moves by hand.
  WavFileLoopback::Clock TestClock() {
    // Reads now_ afresh on each call, so moving now_ after Open moves the stream's time too. The
    // function holds the fixture's address and must not outlive it.
    return [this] { return Clock::time_point(now_); };
  }

  fs::path folder_;
  int count_ = 0;
  Clock::duration now_{std::chrono::hours(1)};
};

TEST_F(WavFileLoopbackTest, ConvertsEachEncodingTo16Bits) {
  struct Case {
    const char* name;
    uint16_t tag;
    uint16_t bits;
    std::string data;  // two samples
    bool extensible;
    std::vector<int16_t> expected;
  };
  auto floats = [](float a, float b) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &a, 4);
    std::memcpy(s.data() + 4, &b, 4);
    return s;
  };
  auto doubles = [](double a, double b) {
    std::string s(16, '\0');
    std::memcpy(s.data(), &a, 8);
    std::memcpy(s.data() + 8, &b, 8);
    return s;
  };
  // The results keep the top 16 bits: 0x1234FF becomes 0x1234. 8-bit samples are unsigned around
  // 128, so 0xFF gives (255 - 128) * 256 = 32512. Floating-point samples are scaled by 32768 and
  // clipped: 0.5 gives 16384, while 1.0 would give 32768 and ends at 32767. Not-a-number becomes
  // 0. Literals with zero bytes need their explicit length, or the string would stop at the first
  // zero.
  const Case cases[] = {
      {"pcm16", 1, 16, Pcm16({-32768, 1234}), false, {-32768, 1234}},
      {"pcm8", 1, 8, std::string("\x00\xFF", 2), false, {-32768, 32512}},
      {"pcm24", 1, 24, std::string("\x00\x00\x80\xFF\x34\x12", 6), false, {-32768, 0x1234}},
      {"pcm32", 1, 32, std::string("\x00\x00\x00\x80\xFF\xFF\x34\x12", 8), false, {-32768, 0x1234}},
      {"float", 3, 32, floats(-1.0f, 0.5f), false, {-32768, 16384}},
      {"float clipped", 3, 32, floats(2.0f, -3.0f), false, {32767, -32768}},
      {"double", 3, 64, doubles(0.25, -0.25), false, {8192, -8192}},
      {"float not a number",
       3,
       32,
       floats(std::numeric_limits<float>::quiet_NaN(), 1.0f),
       false,
       {0, 32767}},
      {"double not a number",
       3,
       64,
       doubles(-std::numeric_limits<double>::quiet_NaN(), 0.5),
       false,
       {0, 16384}},
      {"extensible pcm", 1, 16, Pcm16({5, -5}), true, {5, -5}},
      {"extensible float", 3, 32, floats(0.5f, 0.0f), true, {16384, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto wav = WavFileLoopback::Open(Write(Wav(c.tag, 1, 1000, c.bits, c.data, c.extensible)),
                                     TestClock());
    ASSERT_TRUE(wav);
    // Format() describes the converted samples, not the file: a 64-bit file also reports 16 bits
    // and, being mono, 2 bytes per frame.
    EXPECT_EQ(wav->Format().bitsPerSample, 16);
    EXPECT_EQ(wav->Format().BlockAlign(), 2);
    std::vector<int16_t> samples;
    // Two mono samples at 1000 Hz last 2 ms, so this read is due the whole file once and no
    // repeat. The clock has to move after Open, where playing starts.
    now_ += milliseconds(2);
    ASSERT_TRUE(wav->Read(samples));
    EXPECT_EQ(samples, c.expected);
  }
}

TEST_F(WavFileLoopbackTest, RefusesWhatItCannotPlay) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string noData = Wav(1, 1, 8000, 16, "");
  // The limits are tested one step beyond: 768001 Hz and 33 channels. The 33-channel case carries
  // 33 bytes, one full 8-bit frame, so too little data cannot be the reason for its refusal.
  const Case cases[] = {
      {"not riff", "RIFX" + Wav(1, 1, 8000, 16, Pcm16({1})).substr(4)},
      {"not wave", Wav(1, 1, 8000, 16, Pcm16({1})).replace(8, 4, "AVI ")},
      {"empty data", noData},
      {"12-bit", Wav(1, 1, 8000, 12, Pcm16({1}))},
      {"no channels", Wav(1, 0, 8000, 16, Pcm16({1}))},
      {"no rate", Wav(1, 1, 0, 16, Pcm16({1}))},
      {"rate beyond any output", Wav(1, 1, 768001, 16, Pcm16({1}))},
      {"channels beyond any output", Wav(1, 33, 8000, 8, std::string(33, 'x'))},
      {"a-law", Wav(6, 1, 8000, 8, "ab")},
      {"short", "RIFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WavFileLoopback::Open(Write(c.bytes)), nullptr);
  }
  EXPECT_EQ(WavFileLoopback::Open(folder_ / "absent.wav"), nullptr);
  // Both limits at once, 32 channels and 768000 Hz, with exactly one frame of data.
  EXPECT_NE(WavFileLoopback::Open(Write(Wav(1, 32, 768000, 8, std::string(32, 'x')))), nullptr)
      << "the largest output still plays";
}

TEST_F(WavFileLoopbackTest, ReadsFollowTheClockAndRepeatTheFile) {
  // 10 stereo frames at 1000 Hz: one frame per millisecond.
  std::vector<int16_t> file;
  for (int16_t f = 0; f < 10; ++f) {
    // The second channel is the negative of the first, so swapped channels or a read that starts
    // in mid-frame would show.
    file.push_back(f);
    file.push_back(static_cast<int16_t>(-f));
  }
  auto wav = WavFileLoopback::Open(Write(Wav(1, 2, 1000, 16, Pcm16(file))), TestClock());
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->Format().channels, 2);
  EXPECT_EQ(wav->Format().sampleRate, 1000u);
  EXPECT_EQ(wav->Format().BlockAlign(), 4);

  std::vector<int16_t> samples;
  // A read with nothing due still succeeds: true means that the source works, not that samples
  // arrived.
  ASSERT_TRUE(wav->Read(samples));
  EXPECT_TRUE(samples.empty()) << "nothing has played yet";

  now_ += milliseconds(3);
  ASSERT_TRUE(wav->Read(samples));
  EXPECT_EQ(samples, (std::vector<int16_t>{0, 0, 1, -1, 2, -2}));

  // Emptied so that the comparison sees this read alone, whether Read appends or replaces.
  samples.clear();
  now_ += milliseconds(9);  // frames 3 to 9, then the file again from frame 0
  ASSERT_TRUE(wav->Read(samples));
  EXPECT_EQ(samples,
            (std::vector<int16_t>{3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8, 9, -9, 0, 0, 1, -1}));

  samples.clear();
  // The clock has not moved since the last read, so frames already delivered must not come again.
  ASSERT_TRUE(wav->Read(samples));
  EXPECT_TRUE(samples.empty());
}

TEST_F(WavFileLoopbackTest, AStalledReaderGetsTheLastSecondOnly) {
  std::vector<int16_t> file(100);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<int16_t>(i);
  auto wav = WavFileLoopback::Open(Write(Wav(1, 1, 100, 16, Pcm16(file))), TestClock());
  ASSERT_TRUE(wav);
  // The frames kept are 155 to 254. In a file of 100 frames they fall on 155 % 100 = 55 and 254 %
  // 100 = 54, and each sample's value is its index, hence the first and last values below.
  now_ += milliseconds(2550);  // 255 frames due, only the last 100 kept
  std::vector<int16_t> samples;
  ASSERT_TRUE(wav->Read(samples));
  ASSERT_EQ(samples.size(), 100u);
  EXPECT_EQ(samples.front(), 55);
  EXPECT_EQ(samples.back(), 54);
}

TEST_F(WavFileLoopbackTest, TheEnvironmentChoosesTheFile) {
  const fs::path file = Write(Wav(1, 1, 8000, 16, Pcm16({1, 2, 3})));
  ASSERT_EQ(setenv(WavFileLoopback::kEnvironmentVariable, file.c_str(), 1), 0);
  std::unique_ptr<platform::AudioLoopbackStream> source = OpenDefaultAudioSource();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->Format().sampleRate, 8000u);
  // The variable is still set but names a file that does not exist. The result must be null, with
  // no fallback to another source.
  ASSERT_EQ(setenv(WavFileLoopback::kEnvironmentVariable, (folder_ / "absent.wav").c_str(), 1), 0);
  EXPECT_EQ(OpenDefaultAudioSource(), nullptr)
      << "a named file that cannot be played ends the capture";
  // The environment belongs to the whole process, so the variable must be gone before other tests
  // open the default source.
  unsetenv(WavFileLoopback::kEnvironmentVariable);
}

}  // namespace
}  // namespace kestrava::lighting
