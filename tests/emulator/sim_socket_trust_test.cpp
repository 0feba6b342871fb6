// Only our own user's kbsim is talked to: the default socket lies in a folder of ours, a socket
// file or a daemon of another user is refused by `kbsim ctl` and by the programs' transport, and
// another user cannot drive our daemon. Staging another user needs root; as an ordinary user
// those cases are skipped and the rest still run.
#include "emulator/sim_socket_trust.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "emulator/sim_channel.h"
#include "emulator/sim_transport.h"
#include "tests/emulator/kbsim_process.h"
#include "tests/support/unprivileged_child.h"

namespace kestrava::emulator {
namespace {

using testing::KbsimProcess;
using testing::RunKbsim;
using testing::TempDir;

bool IsRoot() { return geteuid() == 0; }

// Users no other test run shares: the fallback folder's name holds the user id, and tests may
// run in several builds at once.
uid_t StrangerUid() { return 3000000 + static_cast<uid_t>(getpid() % 100000); }
uid_t OtherStrangerUid() { return StrangerUid() + 100000; }

std::string Fallback(uid_t uid) { return "/tmp/kbsim-" + std::to_string(uid); }

// A daemon of another user at path, answering "ok stranger" to whatever it is sent. With
// bindAsUs the socket file is made before the process becomes that user: the file is then ours
// and only the process behind it is not (a peer's credentials are those it had at listen()).
class StrangerDaemon {
 public:
  StrangerDaemon(const std::string& path, uid_t uid, bool bindAsUs) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      auto become = [uid] {
        return setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0;
      };
      if (!bindAsUs && !become()) _exit(2);
      if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
      if (bindAsUs && !become()) _exit(2);
      if (listen(fd, 4) != 0) _exit(4);
      if (write(ready[1], "r", 1) != 1) _exit(5);
      close(ready[1]);
      for (;;) {
        const int client = accept(fd, nullptr, nullptr);
        if (client < 0) continue;
        char request[256];
        if (read(client, request, sizeof request) > 0) {
          constexpr char kReply[] = "ok stranger\n";
          if (write(client, kReply, sizeof kReply - 1) < 0) _exit(6);
        }
        close(client);
      }
    }
    close(ready[1]);
    char byte = 0;
    // The child's end closes if it ends before it is ready.
    ready_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~StrangerDaemon() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  StrangerDaemon(const StrangerDaemon&) = delete;
  StrangerDaemon& operator=(const StrangerDaemon&) = delete;
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A folder every user may write in, as /tmp is (the test's own folder is opened for passing).
std::string OpenFolder(const TempDir& dir) {
  chmod(dir.path().c_str(), 0711);
  const std::string folder = dir.path() + "/open";
  mkdir(folder.c_str(), 0777);
  chmod(folder.c_str(), 0777);
  return folder;
}

TEST(SimSocketTrust, TheDefaultSocketIsInAFolderOfOurOwn) {
  TempDir dir;
  const std::string open = OpenFolder(dir);
  const std::string own = dir.path() + "/own";
  mkdir(own.c_str(), 0700);
  const std::string stranger = dir.path() + "/stranger";
  mkdir(stranger.c_str(), 0700);
  const std::string fallback = Fallback(geteuid()) + "/kbsim.sock";
  const struct {
    const char* name;
    std::optional<std::string> runtime;
    std::string expected;
    bool needsRoot;
  } cases[] = {
      {"a private runtime folder", own, own + "/kbsim.sock", false},
      {"no runtime folder", std::nullopt, fallback, false},
      {"an empty variable", "", fallback, false},
      {"a relative path", "run", fallback, false},
      {"a folder that does not exist", dir.path() + "/none", fallback, false},
      {"a folder open to others", open, fallback, false},
      {"a folder of another user", stranger, fallback, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !IsRoot()) continue;
    if (c.needsRoot) {
      ASSERT_EQ(chown(stranger.c_str(), StrangerUid(), StrangerUid()), 0);
    }
    if (c.runtime) {
      ASSERT_EQ(setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1), 0);
    } else {
      ASSERT_EQ(unsetenv("XDG_RUNTIME_DIR"), 0);
    }
    EXPECT_EQ(DefaultSimSocketPath(), c.expected);
  }
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(SimSocketTrust, ASocketOrDaemonOfAnotherUserIsNotTalkedTo) {
  if (!IsRoot()) GTEST_SKIP() << "another user's daemon can only be staged as root";
  TempDir dir;
  const std::string open = OpenFolder(dir);
  const struct {
    const char* name;
    bool bindAsUs;
    const char* reason;
  } cases[] = {
      {"the socket and the daemon are another user's", false, "belongs to user"},
      {"the socket is ours, the daemon another user's", true, "runs as user"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = open + "/" + std::to_string(n++) + ".sock";
    StrangerDaemon daemon(path, StrangerUid(), c.bindAsUs);
    ASSERT_TRUE(daemon.ready());

    SimChannel channel(path, false);
    EXPECT_FALSE(channel.Request("state").has_value());
    EXPECT_NE(channel.RefusedBecause().find(c.reason), std::string::npos)
        << channel.RefusedBecause();
    EXPECT_NE(channel.RefusedBecause().find(std::to_string(StrangerUid())), std::string::npos);

    const testing::CtlResult ctl = RunKbsim({"ctl", "--socket", path, "state"});
    EXPECT_EQ(ctl.exitCode, 1);
    EXPECT_EQ(ctl.out, "") << "what the stranger said is not shown";
    EXPECT_TRUE(ConnectSimTransport(path)->Enumerate().empty())
        << "the programs see no keyboard there";
  }
}

TEST(SimSocketTrust, AnotherUserCannotDriveOurDaemon) {
  if (!IsRoot()) GTEST_SKIP() << "another user can only be staged as root";
  TempDir dir;
  const std::string socket = OpenFolder(dir) + "/kb.sock";
  // However open the folder and the mask, the socket is ours alone.
  const mode_t mask = umask(0);
  auto kbsim = KbsimProcess::Start(socket);
  umask(mask);
  ASSERT_TRUE(kbsim);
  struct stat st {};
  ASSERT_EQ(stat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string answer = kestrava::testing::RunUnprivileged(
      [&socket] {
        SimChannel channel(socket, false);
        return channel.Request("state") ? std::string("another user drove the daemon")
                                        : std::string();
      },
      std::chrono::seconds(20), StrangerUid());
  EXPECT_EQ(answer, "");
  EXPECT_EQ(kbsim->Ctl({"state"}).exitCode, 0) << "its own user still can";
}

// As a user without a runtime folder: serve makes its own folder closed to others, and refuses
// one someone else made first (which would let them replace the socket).
TEST(SimSocketTrust, WithoutARuntimeFolderServeUsesAFolderOfItsOwn) {
  if (!IsRoot()) GTEST_SKIP() << "a user of its own, so that the real fallback folder is untouched";
  const uid_t uid = StrangerUid();
  const std::string folder = Fallback(uid);
  struct Cleanup {
    std::string folder;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } cleanup{folder};
  std::filesystem::remove_all(folder);

  const std::string made = kestrava::testing::RunUnprivileged(
      [&folder, uid]() -> std::string {
        unsetenv("XDG_RUNTIME_DIR");
        auto kbsim = KbsimProcess::Start("");
        if (!kbsim) return "serve did not start";
        if (kbsim->socket() != folder + "/kbsim.sock") return "served at " + kbsim->socket();
        struct stat st {};
        if (lstat(folder.c_str(), &st) != 0 || st.st_uid != uid || (st.st_mode & 0777) != 0700) {
          return "the folder is not the user's alone";
        }
        if (RunKbsim({"ctl", "state"}).exitCode != 0) return "ctl does not find it by default";
        return {};
      },
      std::chrono::seconds(20), uid);
  EXPECT_EQ(made, "");

  std::filesystem::remove_all(folder);
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(chown(folder.c_str(), OtherStrangerUid(), OtherStrangerUid()), 0);
  const std::string taken = kestrava::testing::RunUnprivileged(
      [] {
        unsetenv("XDG_RUNTIME_DIR");
        std::string firstLine;
        auto kbsim = KbsimProcess::Start("", {}, {}, &firstLine);
        return kbsim ? "served in a folder someone else made: " + kbsim->socket() : std::string();
      },
      std::chrono::seconds(20), uid);
  EXPECT_EQ(taken, "");
}

}  // namespace
}  // namespace kestrava::emulator
