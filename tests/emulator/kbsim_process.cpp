/*
 * Runs the kbsim executable as a child process and hands back its output and exit code. The
 * long-lived daemon and the one-shot command both go through Spawn, then ReadFrom on the pipe,
 * then WaitPid, where reading and waiting each give up after about 5 s so that a hung child cannot
 * hang a test. A KbsimProcess owns its pid until the child is reaped; pid_ is then -1, and Signal,
 * WaitExit and the destructor leave the number alone. Its socket_ is the path the daemon printed,
 * which Ctl passes to a second kbsim process.
 */
#include "tests/emulator/kbsim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace kestrava::emulator::testing {
namespace {

// Spawns kbsim with stdout on a pipe; returns the pid and the pipe's reading end.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int* out) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as descriptor 1
  // does not carry the flag and survives.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> all = {KBSIM_EXECUTABLE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The name keeps its '=', so an override "HOME=/x" replaces "HOME=..." but not "HOMEDIR=...".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const std::string& o : env) overridden = overridden || o.rfind(name, 0) == 0;
    if (!overridden) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, KBSIM_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its writing end, or ReadFrom would not see end of stream when the child
  // exits.
  close(fds[1]);
  *out = fds[0];
  return pid;
}

// Reads until end of stream, or until the first newline when oneLine is set; 5 s at most.
std::string ReadFrom(int fd, bool oneLine) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c[4096];
    // One byte at a time in line mode: a larger read could return text past the newline, and the
    // check of the last character would miss it.
    const ssize_t n = read(fd, c, oneLine ? 1 : sizeof c);
    if (n <= 0) break;
    text.append(c, static_cast<size_t>(n));
    if (oneLine && text.back() == '\n') break;
  }
  return text;
}

int WaitPid(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal gives -1, which tells it apart from a normal exit with any code.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -2;  // still running
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp writes the final name into this array, so it cannot be a string literal. On failure
  // path_ stays empty and the destructor removes nothing.
  char pattern[] = "/tmp/kbsim-test-XXXXXX";
  if (const char* made = mkdtemp(pattern)) path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<KbsimProcess> KbsimProcess::Start(const std::string& socket,
                                                  const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env,
                                                  std::string* firstLine) {
  std::vector<std::string> all = {"serve"};
  if (!socket.empty()) all.insert(all.end(), {"--socket", socket});
  all.insert(all.end(), args.begin(), args.end());
  int out = -1;
  const pid_t pid = Spawn(all, env, &out);
  if (pid < 0) return nullptr;
  std::string line = ReadFrom(out, true);
  close(out);
  if (firstLine) *firstLine = line;
  std::unique_ptr<KbsimProcess> process(new KbsimProcess);
  // The object takes the pid before the line is checked, so the failure branch can kill and reap
  // through Signal; the destructor then finds pid_ at -1 and returns.
  process->pid_ = pid;
  if (line.empty() || line.back() != '\n') {
    process->Signal(SIGKILL);
    return nullptr;
  }
  line.pop_back();
  process->socket_ = line;
  return process;
}

KbsimProcess::~KbsimProcess() {
  if (pid_ < 0) return;
  Ctl({"quit"});
  if (WaitExit() == -2) Signal(SIGKILL);
}

CtlResult KbsimProcess::Ctl(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"ctl", "--socket", socket_};
  all.insert(all.end(), args.begin(), args.end());
  return RunKbsim(all);
}

int KbsimProcess::Signal(int signal) {
  if (pid_ < 0) return -1;
  kill(pid_, signal);
  return WaitExit();
}

int KbsimProcess::WaitExit() {
  if (pid_ < 0) return -1;
  const int code = WaitPid(pid_);
  // After reaping, the system may give the number to another process, so it is forgotten. On -2 it
  // is kept, which lets the destructor follow up with SIGKILL.
  if (code != -2) pid_ = -1;
  return code;
}

CtlResult RunKbsim(const std::vector<std::string>& args) {
  int out = -1;
  const pid_t pid = Spawn(args, {}, &out);
  if (pid < 0) return {};
  CtlResult result;
  result.out = ReadFrom(out, false);
  close(out);
  result.exitCode = WaitPid(pid);
  if (result.exitCode == -2) {
    kill(pid, SIGKILL);
    // The second wait reaps the killed child; the result still reports -2.
    WaitPid(pid);
  }
  return result;
}

}  // namespace kestrava::emulator::testing
