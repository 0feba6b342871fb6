// Children on Linux: posix_spawn, and a pidfd to wait with a time limit. Kernels without
// pidfds (before 5.3) are polled instead.
#include "platform/child_process.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

extern char** environ;

namespace kestrava::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often a child is looked at when the kernel offers no pidfd.
constexpr std::chrono::milliseconds kPollInterval{10};
// Exit codes of children ended by a signal, as shells report them.
constexpr int kSignalExitBase = 128;

}  // namespace

struct ChildProcess::Impl {
  pid_t pid = -1;
  int pidfd = -1;
  std::optional<int> exitCode;

  ~Impl() {
    if (pidfd >= 0) close(pidfd);
  }

  // Collects the child if it has ended; true once it has.
  bool Reap(int options) {
    if (exitCode) return true;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r != pid) return false;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status)
                                 : kSignalExitBase + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return true;
  }
};

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) {
  const std::string file = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(file.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  auto impl = std::make_unique<Impl>();
  // posix_spawn, not posix_spawnp: the path is never looked up in PATH.
  if (posix_spawn(&impl->pid, file.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return nullptr;
  }
  impl->pidfd = static_cast<int>(syscall(SYS_pidfd_open, impl->pid, 0));
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() = default;

bool ChildProcess::Wait(std::optional<std::chrono::milliseconds> timeout) {
  if (impl_->Reap(WNOHANG)) return true;
  if (!timeout) return impl_->Reap(0);
  const Clock::time_point deadline = Clock::now() + *timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (impl_->pidfd >= 0) {
      pollfd fd = {impl_->pidfd, POLLIN, 0};
      const int ready = poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
      if (ready < 0 && errno != EINTR) return false;
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
          kPollInterval, std::max(left, std::chrono::milliseconds(0))));
    }
    if (impl_->Reap(WNOHANG)) return true;
    if (Clock::now() >= deadline) return false;
  }
}

std::optional<int> ChildProcess::ExitCode() const { return impl_->exitCode; }

bool ChildProcess::Kill() {
  if (impl_->Reap(WNOHANG)) return false;
  return kill(impl_->pid, SIGKILL) == 0;
}

}  // namespace kestrava::platform
