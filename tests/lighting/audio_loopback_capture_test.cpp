// The capture's thread and state cycle over a scripted source: blocks and format reach the
// callbacks, a stop ends the thread after the block in progress, a quick stop and start leaves a
// capture running (also while the caller holds the notifier's handler lock), a failing source
// ends the capture quietly, and destruction waits for the thread.
#include "lighting/audio_loopback_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/shape_notifier.h"
#include "tests/support/wait_until.h"

namespace kestrava::lighting {
namespace {

using std::chrono::milliseconds;

// A poll period no test may wait out: whatever ends or wakes the thread must not rely on it.
constexpr milliseconds kEndlessPoll = std::chrono::hours(1);

using testing::WaitUntil;

// What the sources of one test do, shared between the test and the capture threads.
struct Script {
  std::mutex mutex;
  int opens = 0;
  bool openFails = false;
  int failAfterReads = -1;  // Read fails once this many reads have happened; -1 never
  int reads = 0;
  std::vector<std::vector<int16_t>> blocks;  // handed out one per read, then empty reads
  bool repeatLast = false;                   // keep handing out the last block
  std::vector<std::string> events;           // open#n, close#n in order

  void Note(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
};

class ScriptedSource : public platform::AudioLoopbackStream {
 public:
  ScriptedSource(std::shared_ptr<Script> script, int number)
      : script_(std::move(script)), number_(number) {}
  ~ScriptedSource() override { script_->Note("close#" + std::to_string(number_)); }

  platform::AudioFormat Format() const override {
    platform::AudioFormat f;
    f.sampleRate = 48000;
    f.channels = 2;
    return f;
  }

  bool Read(std::vector<int16_t>& samples) override {
    std::lock_guard lock(script_->mutex);
    if (script_->failAfterReads >= 0 && script_->reads >= script_->failAfterReads) return false;
    const size_t n = static_cast<size_t>(script_->reads++);
    if (n < script_->blocks.size()) {
      samples = script_->blocks[n];
    } else if (script_->repeatLast && !script_->blocks.empty()) {
      samples = script_->blocks.back();
    }
    return true;
  }

 private:
  std::shared_ptr<Script> script_;
  int number_;
};

AudioLoopbackCapture::SourceFactory FactoryFor(std::shared_ptr<Script> script) {
  return [script]() -> std::unique_ptr<platform::AudioLoopbackStream> {
    int number;
    {
      std::lock_guard lock(script->mutex);
      if (script->openFails) {
        ++script->opens;
        return nullptr;
      }
      number = ++script->opens;
    }
    script->Note("open#" + std::to_string(number));
    return std::make_unique<ScriptedSource>(script, number);
  };
}

// Records the callbacks; a block can be held in its callback until the test lets it go.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<int16_t>> blocks;
  std::vector<int> blockAligns, bits, channels;
  int formats = 0;
  int formatsBeforeFirstBlock = -1;
  int ends = 0;
  bool holdBlocks = false;
  bool inBlock = false;

  AudioLoopbackCapture::Callbacks Callbacks() {
    AudioLoopbackCapture::Callbacks c;
    c.onFormat = [this](const platform::AudioFormat&) {
      std::lock_guard lock(mutex);
      ++formats;
    };
    c.onSamples = [this](const int16_t* s, size_t n, int align, int b, int ch) {
      std::unique_lock lock(mutex);
      if (blocks.empty()) formatsBeforeFirstBlock = formats;
      blocks.emplace_back(s, s + n);
      blockAligns.push_back(align);
      bits.push_back(b);
      channels.push_back(ch);
      inBlock = true;
      changed.notify_all();
      changed.wait(lock, [this] { return !holdBlocks; });
      inBlock = false;
    };
    c.onEnd = [this] {
      std::lock_guard lock(mutex);
      ++ends;
      changed.notify_all();
    };
    return c;
  }

  void Release() {
    std::lock_guard lock(mutex);
    holdBlocks = false;
    changed.notify_all();
  }
  size_t BlockCount() {
    std::lock_guard lock(mutex);
    return blocks.size();
  }
  int Ends() {
    std::lock_guard lock(mutex);
    return ends;
  }
  bool InBlock() {
    std::lock_guard lock(mutex);
    return inBlock;
  }
};

TEST(AudioLoopbackCaptureTest, BlocksReachTheCallbackWithTheirFormat) {
  auto script = std::make_shared<Script>();
  script->blocks = {{1, 2, 3, 4}, {}, {-5, 6}};  // the empty read is no block
  Recorder rec;
  AudioLoopbackCapture capture(FactoryFor(script), milliseconds(1));
  capture.SetCallbacks(rec.Callbacks());
  EXPECT_FALSE(capture.Running());
  EXPECT_TRUE(capture.Start());
  EXPECT_TRUE(capture.Running());
  ASSERT_TRUE(WaitUntil([&] { return rec.BlockCount() == 2; }));
  capture.StopAndWait();
  EXPECT_FALSE(capture.Running());

  EXPECT_EQ(rec.blocks, (std::vector<std::vector<int16_t>>{{1, 2, 3, 4}, {-5, 6}}));
  EXPECT_EQ(rec.formatsBeforeFirstBlock, 1);
  EXPECT_EQ(rec.blockAligns, (std::vector<int>{4, 4}));
  EXPECT_EQ(rec.bits, (std::vector<int>{16, 16}));
  EXPECT_EQ(rec.channels, (std::vector<int>{2, 2}));
  EXPECT_EQ(rec.ends, 1);
  EXPECT_EQ(script->events, (std::vector<std::string>{"open#1", "close#1"}));
}

TEST(AudioLoopbackCaptureTest, StartWhileRunningKeepsTheOneCapture) {
  auto script = std::make_shared<Script>();
  AudioLoopbackCapture capture(FactoryFor(script), kEndlessPoll);
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard l(script->mutex);
    return script->reads == 1;
  }));
  EXPECT_TRUE(capture.Start());
  EXPECT_TRUE(capture.Start());
  capture.StopAndWait();
  EXPECT_EQ(script->opens, 1);
}

TEST(AudioLoopbackCaptureTest, StopEndsTheThreadAfterTheBlockInProgress) {
  auto script = std::make_shared<Script>();
  script->blocks = {{100}};
  script->repeatLast = true;
  Recorder rec;
  rec.holdBlocks = true;
  AudioLoopbackCapture capture(FactoryFor(script), kEndlessPoll);
  capture.SetCallbacks(rec.Callbacks());
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return rec.InBlock(); }));

  capture.StopCapture();  // returns at once, with the block still in its callback
  EXPECT_FALSE(capture.Running());
  EXPECT_EQ(rec.Ends(), 0);
  rec.Release();
  // The thread is waiting out a poll period of an hour: only the stop can end it now.
  ASSERT_TRUE(WaitUntil([&] { return rec.Ends() == 1; }));
  EXPECT_EQ(rec.BlockCount(), 1u) << "no block after the stop";
  capture.StopAndWait();
}

TEST(AudioLoopbackCaptureTest, QuickStopAndStartLeavesACaptureRunning) {
  auto script = std::make_shared<Script>();
  script->blocks = {{7}};
  script->repeatLast = true;
  Recorder rec;
  rec.holdBlocks = true;
  AudioLoopbackCapture capture(FactoryFor(script), milliseconds(1));
  capture.SetCallbacks(rec.Callbacks());
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return rec.InBlock(); }));

  // A mode change and back, while the old thread is still inside a block.
  capture.StopCapture();
  auto started = std::async(std::launch::async, [&] { return capture.Start(); });
  const bool returned = started.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  EXPECT_TRUE(capture.Running());
  rec.Release();  // also lets a Start that wrongly waits for the block go on
  ASSERT_TRUE(returned) << "Start waited for the old thread's block";
  EXPECT_TRUE(started.get());
  ASSERT_TRUE(WaitUntil([&] { return rec.BlockCount() >= 3; }));
  EXPECT_TRUE(capture.Running());
  capture.StopAndWait();
  // The new capture opened its source only after the old one had let go of its own.
  EXPECT_EQ(script->events, (std::vector<std::string>{"open#1", "close#1", "open#2", "close#2"}));
  EXPECT_EQ(rec.ends, 2);
}

TEST(AudioLoopbackCaptureTest, RestartFromAHandlerDoesNotWaitForABlockThatWaitsForIt) {
  // The driver service starts and stops the capture from property handlers, which hold the
  // notifier's handler lock; every block takes that same lock.
  auto script = std::make_shared<Script>();
  script->blocks = {{1}};
  script->repeatLast = true;
  std::atomic<int> blocks{0};
  std::atomic<bool> waitingForLock{false};
  std::atomic<bool> giveUp{false};  // frees the test from a deadlock it has detected
  AudioLoopbackCapture capture(FactoryFor(script), milliseconds(1));
  AudioLoopbackCapture::Callbacks callbacks;
  callbacks.onSamples = [&](const int16_t*, size_t, int, int, int) {
    RecursiveMutex& lock = ShapeNotifier::Instance().HandlerLock();
    waitingForLock = true;
    while (!lock.try_lock()) {
      if (giveUp) return;
      std::this_thread::sleep_for(milliseconds(1));
    }
    waitingForLock = false;
    ++blocks;
    lock.unlock();
  };
  capture.SetCallbacks(callbacks);
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return blocks.load() >= 1; }));

  auto handler = std::async(std::launch::async, [&] {
    HandlerLockGuard exclusive;
    // The capture thread comes to its next block and waits for the lock.
    WaitUntil([&] { return waitingForLock.load(); });
    capture.StopCapture();
    return capture.Start();
  });
  const bool returned = handler.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  giveUp = true;
  ASSERT_TRUE(returned) << "Start from a handler waited for a block that waited for the handler";
  EXPECT_TRUE(handler.get());
  giveUp = false;
  const int before = blocks.load();
  ASSERT_TRUE(WaitUntil([&] { return blocks.load() > before + 2; }));
  EXPECT_TRUE(capture.Running());
  capture.StopAndWait();
  EXPECT_EQ(script->opens, 2);
}

TEST(AudioLoopbackCaptureTest, SourceThatDoesNotOpenEndsQuietly) {
  auto script = std::make_shared<Script>();
  script->openFails = true;
  Recorder rec;
  AudioLoopbackCapture capture(FactoryFor(script), kEndlessPoll);
  capture.SetCallbacks(rec.Callbacks());
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return rec.Ends() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return !capture.Running(); }));
  EXPECT_EQ(rec.formats, 0);
  EXPECT_EQ(rec.BlockCount(), 0u);

  // Nothing stays behind that would keep a later start from trying again.
  {
    std::lock_guard lock(script->mutex);
    script->openFails = false;
    script->blocks = {{42}};
  }
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return rec.BlockCount() == 1; }));
  capture.StopAndWait();
  EXPECT_EQ(script->opens, 2);
}

TEST(AudioLoopbackCaptureTest, SourceThatFailsMidwayEndsTheCapture) {
  auto script = std::make_shared<Script>();
  script->blocks = {{1}, {2}, {3}, {4}};
  script->failAfterReads = 2;
  Recorder rec;
  AudioLoopbackCapture capture(FactoryFor(script), milliseconds(1));
  capture.SetCallbacks(rec.Callbacks());
  ASSERT_TRUE(capture.Start());
  ASSERT_TRUE(WaitUntil([&] { return rec.Ends() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return !capture.Running(); }));
  EXPECT_EQ(rec.blocks, (std::vector<std::vector<int16_t>>{{1}, {2}}));
  EXPECT_EQ(script->events, (std::vector<std::string>{"open#1", "close#1"}));
  capture.StopAndWait();
}

TEST(AudioLoopbackCaptureTest, DestructionWaitsForTheThread) {
  auto script = std::make_shared<Script>();
  script->blocks = {{9}};
  std::atomic<bool> blockFinished{false};
  std::atomic<bool> inBlock{false};
  std::atomic<bool> ended{false};
  {
    AudioLoopbackCapture capture(FactoryFor(script), kEndlessPoll);
    AudioLoopbackCapture::Callbacks callbacks;
    callbacks.onSamples = [&](const int16_t*, size_t, int, int, int) {
      inBlock = true;
      std::this_thread::sleep_for(milliseconds(50));
      blockFinished = true;
    };
    callbacks.onEnd = [&] { ended = true; };
    capture.SetCallbacks(callbacks);
    ASSERT_TRUE(capture.Start());
    ASSERT_TRUE(WaitUntil([&] { return inBlock.load(); }));
  }
  EXPECT_TRUE(blockFinished);
  EXPECT_TRUE(ended);
  EXPECT_EQ(script->events, (std::vector<std::string>{"open#1", "close#1"}));
}

}  // namespace
}  // namespace kestrava::lighting
