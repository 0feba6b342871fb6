// The instance channel's Linux side: where the socket lives and who may reach it, a socket of a
// live listener that takes no lock left alone, and a peer that connects and says nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/instance_channel.h"
#include "tests/platform/channel_destruction.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged_child.h"
#include "tests/support/wait_until.h"

namespace kestrava::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kAskLimit = 10s;
constexpr mode_t kPrivateFolder = 0700;

std::string FallbackFolder() { return "/tmp/kestrava-runtime-" + std::to_string(geteuid()); }

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A socket connected to path, or -1.
int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Each test has a private runtime folder of its own.
class InstanceChannelLinuxTest : public ::testing::Test {
 protected:
  InstanceChannelLinuxTest() { chmod(runtime_.Path().c_str(), kPrivateFolder); }

  std::string Folder() const { return runtime_.Path().string(); }

  testing::TempFolder runtime_;
  testing::ScopedVariable variable_{"XDG_RUNTIME_DIR", runtime_.Path().c_str()};
  const std::string name_ = "kestrava-test-" + std::to_string(getpid());
  std::atomic<int> calls_{0};
  InstanceChannel::Handler counting_ = [this](const std::string&) -> std::optional<std::string> {
    calls_.fetch_add(1);
    return "ok";
  };
};

TEST_F(InstanceChannelLinuxTest, TheSocketLivesInTheRuntimeFolderOnlyWhenThatIsPrivate) {
  testing::TempFolder open;
  chmod(open.Path().c_str(), 0755);
  testing::TempFolder groupReadable;
  chmod(groupReadable.Path().c_str(), 0750);
  const std::string deep = Folder() + "/" + std::string(100, 'd');
  fs::create_directory(deep);
  chmod(deep.c_str(), kPrivateFolder);
  const struct {
    const char* label;
    std::optional<std::string> variable;
    std::string folder;
  } cases[] = {
      {"private", Folder(), Folder()},
      {"open to everyone", open.Path().string(), FallbackFolder()},
      {"readable by the group", groupReadable.Path().string(), FallbackFolder()},
      {"relative", std::string("run/user"), FallbackFolder()},
      {"missing", Folder() + "/absent", FallbackFolder()},
      {"too long for a socket's path", deep, FallbackFolder()},
      {"unset", std::nullopt, FallbackFolder()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ScopedVariable variable("XDG_RUNTIME_DIR", c.variable ? c.variable->c_str() : nullptr);
    EXPECT_EQ(InstanceChannel::Address(name_), c.folder + "/" + name_);
  }
}

TEST_F(InstanceChannelLinuxTest, TheSocketIsTheUsersAloneAndGoesWithTheListener) {
  const std::string path = InstanceChannel::Address(name_);
  {
    auto channel = InstanceChannel::Listen(name_, counting_, nullptr);
    ASSERT_NE(channel, nullptr);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(path + ".lock"), 0600u);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".lock")));
}

TEST_F(InstanceChannelLinuxTest, ALiveSocketOfAListenerWithoutTheLockIsNotReplaced) {
  // What an earlier build's listener, which took no lock, looks like.
  const std::string path = InstanceChannel::Address(name_);
  const int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(other, 4), 0);
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);

  std::string error;
  EXPECT_EQ(InstanceChannel::Listen(name_, counting_, &error), nullptr);
  EXPECT_NE(error, "");
  struct stat after {};
  ASSERT_EQ(lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the live socket was replaced";

  // Once that listener is gone, its socket is a leftover and is replaced.
  close(other);
  auto channel = InstanceChannel::Listen(name_, counting_, &error);
  ASSERT_NE(channel, nullptr) << error;
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kAnswered);
}

TEST_F(InstanceChannelLinuxTest, APeerThatSaysNothingNeitherHoldsTheListenerNorItsDestruction) {
  auto channel = InstanceChannel::Listen(name_, counting_, nullptr);
  ASSERT_NE(channel, nullptr);
  const int silent = Connect(InstanceChannel::Address(name_));
  ASSERT_GE(silent, 0);
  // Served after the silent one has been dropped.
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kAnswered);

  const int another = Connect(InstanceChannel::Address(name_));
  ASSERT_GE(another, 0);
  EXPECT_TRUE(DestroyedWithin(std::move(channel), testing::kWaitLimit));
  close(silent);
  close(another);
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(InstanceChannelLinuxTest, SilentPeersBeyondTheBacklogDoNotKeepALaterStartWaiting) {
  auto channel = InstanceChannel::Listen(name_, counting_, nullptr);
  ASSERT_NE(channel, nullptr);
  // More than the backlog holds: served one after another, each would take the full request
  // time, and an asker with a later start's limit would give up first.
  constexpr int kSilentPeers = 12;
  constexpr auto kLaterStartLimit = 3s;
  std::vector<int> silent;
  for (int i = 0; i < kSilentPeers; ++i) {
    const int fd = Connect(InstanceChannel::Address(name_));
    ASSERT_GE(fd, 0) << "connection " << i;
    silent.push_back(fd);
  }
  std::string answer;
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kLaterStartLimit, &answer),
            ChannelAnswer::kAnswered);
  EXPECT_EQ(answer, "ok");
  for (int fd : silent) close(fd);
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(InstanceChannelLinuxTest, APeerOfAnotherUserIsNotServed) {
  if (!testing::ChildDropsRoot()) GTEST_SKIP() << "needs root to run a peer as another user";
  auto channel = InstanceChannel::Listen(name_, counting_, nullptr);
  ASSERT_NE(channel, nullptr);
  // Open the way on purpose, as a mistaken folder mode would: the peer check still holds.
  const std::string path = InstanceChannel::Address(name_);
  ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);

  const std::string outcome = testing::RunUnprivileged([&path]() -> std::string {
    const int fd = Connect(path);
    if (fd < 0) return "could not connect: " + std::string(std::strerror(errno));
    // The listener may have closed the connection already; that refusal is what is expected.
    const char request[] = "activate\n";
    if (send(fd, request, sizeof request - 1, MSG_NOSIGNAL) < 0) {
      close(fd);
      return errno == EPIPE || errno == ECONNRESET ? "" : "could not send";
    }
    // Closed unanswered: the end of the stream, or a reset since our request was left unread.
    pollfd readable{fd, POLLIN, 0};
    char reply[16];
    const int ready = poll(&readable, 1, static_cast<int>(testing::kWaitLimit.count()));
    const ssize_t n = ready == 1 ? read(fd, reply, sizeof reply) : 0;
    close(fd);
    if (ready != 1) return "the listener kept the connection";
    return n > 0 ? "the listener answered" : "";
  });
  EXPECT_EQ(outcome, "");
  EXPECT_EQ(calls_.load(), 0);
  ASSERT_EQ(chmod(Folder().c_str(), kPrivateFolder), 0);
  EXPECT_EQ(InstanceChannel::Ask(name_, "activate", kAskLimit), ChannelAnswer::kAnswered);
}

}  // namespace
}  // namespace kestrava::platform
