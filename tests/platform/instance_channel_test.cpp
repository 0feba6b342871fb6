// The instance channel on every system: requests answered, nobody found when nobody listens,
// one listener per name (also across processes and after one was killed), and a listener that
// stops promptly and calls its handler no more once destroyed.
#include "platform/instance_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "tests/platform/channel_destruction.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace kestrava::platform {
namespace {

using namespace std::chrono_literals;

// Far beyond any answer on a loaded machine; only a channel that never answers reaches it.
constexpr auto kAskLimit = 10s;
constexpr auto kChildLimit = 60s;

// A handler that keeps what it was asked and answers with the request itself.
struct RecordingHandler {
  std::mutex mutex;
  std::vector<std::string> requests;

  InstanceChannel::Handler Handler() {
    return [this](const std::string& request) -> std::optional<std::string> {
      std::lock_guard<std::mutex> guard(mutex);
      requests.push_back(request);
      return request;
    };
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(mutex);
    return requests.size();
  }
};

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unique per process and test, so runs side by side never meet.
    name_ = "kestrava-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++);
  }

  std::unique_ptr<InstanceChannel> Listen(InstanceChannel::Handler handler) {
    std::string error;
    auto channel = InstanceChannel::Listen(name_, std::move(handler), &error);
    EXPECT_NE(channel, nullptr) << error;
    return channel;
  }

  std::string name_;
  static inline std::atomic<int> counter_{0};
};

TEST_F(InstanceChannelTest, AnswersEachRequestInTurnAndFromSeveralAskersAtOnce) {
  RecordingHandler recorder;
  auto channel = Listen(recorder.Handler());
  ASSERT_NE(channel, nullptr);

  for (const std::string& request :
       {std::string("activate"), std::string(), std::string(InstanceChannel::kMaxLine, 'x')}) {
    SCOPED_TRACE(request.size());
    std::string answer;
    ASSERT_EQ(InstanceChannel::Ask(name_, request, kAskLimit, &answer), ChannelAnswer::kAnswered);
    EXPECT_EQ(answer, request);
  }

  // Starts that come at the same moment are each answered, none turned away.
  constexpr int kAskers = 6;
  std::vector<std::future<ChannelAnswer>> answers;
  for (int i = 0; i < kAskers; ++i) {
    answers.push_back(std::async(std::launch::async, [this, i] {
      return InstanceChannel::Ask(name_, "asker " + std::to_string(i), kAskLimit);
    }));
  }
  for (auto& answer : answers) EXPECT_EQ(answer.get(), ChannelAnswer::kAnswered);
  EXPECT_EQ(recorder.Count(), 3u + kAskers);
}

TEST_F(InstanceChannelTest, AHandlerThatTakesLongDoesNotHoldTheNextAsker) {
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  auto channel = Listen([&](const std::string& request) -> std::optional<std::string> {
    if (request == "slow") {
      entered.store(true);
      testing::WaitUntil([&] { return release.load(); }, testing::kWaitLimit);
    }
    return request;
  });
  ASSERT_NE(channel, nullptr);
  std::thread slow([&] { InstanceChannel::Ask(name_, "slow", kAskLimit); });
  EXPECT_TRUE(testing::WaitUntil([&] { return entered.load(); }));
  // Well below the time the slow handler would take without release.
  constexpr auto kQuickLimit = 3s;
  std::string answer;
  EXPECT_EQ(InstanceChannel::Ask(name_, "quick", kQuickLimit, &answer), ChannelAnswer::kAnswered);
  EXPECT_EQ(answer, "quick");
  // Still in its handler when the quick one was answered.
  EXPECT_FALSE(release.load());
  release.store(true);
  slow.join();
}

TEST_F(InstanceChannelTest, NobodyListeningIsToldAtOnceNotAfterTheLimit) {
  // kNobody comes only from a refused connection; waiting out the limit would give kSilent.
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kNobody);

  RecordingHandler recorder;
  { auto channel = Listen(recorder.Handler()); }
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kNobody)
      << "a destroyed listener must leave nothing that answers or hangs";
  EXPECT_EQ(recorder.Count(), 0u);

  // The name is free again.
  auto again = Listen(recorder.Handler());
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kAnswered);
}

TEST_F(InstanceChannelTest, AListenerThatGivesNoAnswerLeavesTheAskerWaitingNoLongerThanItsLimit) {
  auto closes = Listen([](const std::string&) { return std::nullopt; });
  ASSERT_NE(closes, nullptr);
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kSilent);
  closes.reset();

  // A handler stuck until released: the asker gives up at its limit and is not answered.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto stuck = Listen([released](const std::string&) -> std::optional<std::string> {
    released.wait();
    return "late";
  });
  ASSERT_NE(stuck, nullptr);
  std::string answer;
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", 200ms, &answer), ChannelAnswer::kSilent);
  EXPECT_EQ(answer, "");
  release.set_value();
}

TEST_F(InstanceChannelTest, ASecondListenerOfALiveNameIsRefusedAndTheFirstKeepsAnswering) {
  RecordingHandler first;
  RecordingHandler second;
  auto channel = Listen(first.Handler());
  ASSERT_NE(channel, nullptr);

  std::string error;
  EXPECT_EQ(InstanceChannel::Listen(name_, second.Handler(), &error), nullptr);
  EXPECT_NE(error, "");
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kAnswered);
  EXPECT_EQ(first.Count(), 1u);
  EXPECT_EQ(second.Count(), 0u);
}

TEST_F(InstanceChannelTest, DestructionReturnsPromptlyAndNoHandlerRunsAfterIt) {
  // Shared with the handler, which may outlive the test should the destructor hang.
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto channel = Listen([calls](const std::string&) -> std::optional<std::string> {
    calls->fetch_add(1);
    return "ok";
  });
  ASSERT_NE(channel, nullptr);

  // An asker keeps coming while the listener goes.
  std::atomic<bool> stopAsking{false};
  std::atomic<int> answered{0};
  std::thread asker([&] {
    while (!stopAsking.load()) {
      if (InstanceChannel::Ask(name_, "activate", 1s) == ChannelAnswer::kAnswered)
        answered.fetch_add(1);
    }
  });
  ASSERT_TRUE(testing::WaitUntil([&] { return answered.load() > 0; }));

  const bool returned = DestroyedWithin(std::move(channel), testing::kWaitLimit);
  const int callsAtDestruction = calls->load();
  constexpr int kLaterAsks = 5;
  for (int i = 0; i < kLaterAsks; ++i) {
    EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kNobody);
  }
  stopAsking.store(true);
  asker.join();
  ASSERT_TRUE(returned) << "the destructor did not return";
  EXPECT_EQ(calls->load(), callsAtDestruction);
}

TEST_F(InstanceChannelTest, AnIdleListenerIsDestroyedPromptly) {
  auto channel = Listen([](const std::string&) { return std::string("ok"); });
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(DestroyedWithin(std::move(channel), testing::kWaitLimit));
}

TEST(InstanceChannelNameTest, NamesThatCouldLeaveTheirPlaceAreRefused) {
  const std::string cases[] = {
      "", "../x", "a/b", "a\\b", ".hidden", "a b", "a\nb", "升级", std::string(65, 'k')};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(InstanceChannel::ValidName(name));
    std::string error;
    EXPECT_EQ(InstanceChannel::Listen(
                  name, [](const std::string&) { return std::nullopt; }, &error),
              nullptr);
    EXPECT_NE(error, "");
    EXPECT_EQ(InstanceChannel::Address(name), "");
    EXPECT_EQ(InstanceChannel::Ask(name, "activate", kAskLimit), ChannelAnswer::kNobody);
  }
  EXPECT_TRUE(InstanceChannel::ValidName("kestrava-0123456789abcdef0123456789abcdef"));
  EXPECT_TRUE(InstanceChannel::ValidName(std::string(64, 'k')));
}

// A listener in another process: it answers across processes, keeps its name from this one,
// and once killed leaves nothing behind that would block the next listener.
TEST_F(InstanceChannelTest, AListenerInAKilledProcessDoesNotBlockTheNextOne) {
  testing::TempFolder folder;
  const std::filesystem::path ready = folder.Path() / "listening";
  const std::u8string readyText = ready.u8string();
  std::unique_ptr<ChildProcess> holder =
      ChildProcess::Start(std::filesystem::absolute(KESTRAVA_TEST_HELPER),
                          {"listen", name_, std::string(readyText.begin(), readyText.end())});
  ASSERT_NE(holder, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
    ASSERT_FALSE(holder->Wait(10ms)) << "the listener ended early";
  }
  ASSERT_TRUE(std::filesystem::exists(ready));

  std::string answer;
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit, &answer), ChannelAnswer::kAnswered);
  EXPECT_EQ(answer, "helper activate");
  RecordingHandler recorder;
  EXPECT_EQ(InstanceChannel::Listen(name_, recorder.Handler(), nullptr), nullptr);

  ASSERT_TRUE(holder->Kill());
  ASSERT_TRUE(holder->Wait(kChildLimit));
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kNobody);
  auto next = Listen(recorder.Handler());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit, &answer), ChannelAnswer::kAnswered);
  EXPECT_EQ(answer, "activate");
}

}  // namespace
}  // namespace kestrava::platform
