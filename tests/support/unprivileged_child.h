// Runs a check in a child process that has no administrator's rights: as the "nobody" user when
// the tests run as root (as in CI), as the same user otherwise. Permission checks then bite.
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

namespace kestrava::testing {

inline constexpr uid_t kNobodyId = 65534;

// Whether the child will be someone else than the test process (then files the test creates
// are not the child's to write, whatever their mode).
inline bool ChildDropsRoot() { return geteuid() == 0; }

// The check's answer: empty when it passed, else what went wrong. A child that crashes, or
// takes longer than `limit`, is reported as such. As root the child becomes `uid` (nobody
// unless given: a test that needs a user no other test run shares names one of its own).
inline std::string RunUnprivileged(const std::function<std::string()>& check,
                                   std::chrono::seconds limit = std::chrono::seconds(20),
                                   uid_t uid = kNobodyId) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(pipeEnds[0]);
    std::string answer;
    if (ChildDropsRoot() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
      answer = "could not become user " + std::to_string(uid);
    } else {
      answer = check();
    }
    ssize_t ignored = write(pipeEnds[1], answer.data(), answer.size());
    (void)ignored;
    _exit(0);
  }
  close(pipeEnds[1]);
  // The child's end closes when it exits: read until then, within the limit.
  std::string answer;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{pipeEnds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      timedOut = true;
      break;
    }
    char buffer[512];
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (timedOut) return "the unprivileged check did not end in time";
  if (!WIFEXITED(status)) return "the unprivileged check crashed";
  return answer;
}

}  // namespace kestrava::testing
