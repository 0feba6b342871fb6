/*
 * Starts a private PulseAudio daemon in a fresh temporary folder, polls it until a client gets an
 * answer, and stops it and removes the folder on destruction. The daemon and its clients are both
 * launched through Environment and Spawn, which point them at that folder and send their output to
 * log files there. The shared state is pid_: it is positive while the daemon is a child not yet
 * reaped, and goes back to -1 once waitpid has collected it, so no signal goes to a pid the system
 * may have reused.
 */
#include "tests/lighting/pulse_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kestrava::testing {

namespace {

using std::chrono::milliseconds;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The environment of this process, with the given variables replaced or added.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // The "=" belongs to the match: HOME must replace "HOME=..." but leave "HOMEPAGE=..." alone.
    for (const auto& [name, value] : set) replaced |= entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& output) {
  // These arrays only borrow the strings of argv and env, which outlive the spawn call. Both must
  // end with a null pointer.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Has to follow the open of stdout, since file actions run in order and stderr copies whatever
  // stdout is by then.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Returns the exit status, or -1 when the process was ended by a signal or cannot be waited for.
int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool PulseDaemon::Installed() {
  return OnPath("pulseaudio") && OnPath("pactl") && OnPath("paplay");
}

PulseDaemon::PulseDaemon(bool withSink) {
  char pattern[] = "/tmp/kestrava-pulse-XXXXXX";
  // mkdtemp writes the final name into pattern. On failure folder_ stays empty, which tells the
  // destructor that there is nothing to remove.
  if (!::mkdtemp(pattern)) return;
  folder_ = pattern;
  std::filesystem::create_directories(folder_ + "/home");
  std::filesystem::create_directories(folder_ + "/run");

  std::vector<std::string> argv = {
      "pulseaudio",
      "-n",
      "--daemonize=no",
      "--exit-idle-time=-1",
      "--use-pid-file=no",
      "--log-target=stderr",
      "-L",
      "module-native-protocol-unix socket=" + folder_ + "/native auth-anonymous=1"};
  if (withSink) {
    argv.insert(argv.end(), {"-L", std::string("module-null-sink sink_name=") + kSinkName, "-L",
                             "module-always-sink"});
  }
  pid_ =
      Spawn(argv, Environment({{"XDG_RUNTIME_DIR", folder_ + "/run"}, {"HOME", folder_ + "/home"}}),
            folder_ + "/daemon.log");
  if (pid_ < 0) return;

  // Up once a client gets an answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // A daemon that dies during startup ends the wait here at once instead of using up the ten
    // seconds.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    // The cheap socket check comes first, so pactl is not launched in each round before the daemon
    // listens.
    if (std::filesystem::exists(folder_ + "/native") && RunClient({"pactl", "info"}) == 0) {
      ready_ = !withSink || RunClient({"pactl", "set-default-sink", kSinkName}) == 0;
      return;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
}

PulseDaemon::~PulseDaemon() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Grants up to 200 * 10 ms = 2 s for an orderly exit before Kill().
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    if (pid_ > 0) Kill();
  }
  if (!folder_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void PulseDaemon::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string PulseDaemon::Log() const {
  std::ifstream in(folder_ + "/daemon.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int PulseDaemon::RunClient(const std::vector<std::string>& argv) const {
  const pid_t pid = Spawn(argv,
                          Environment({{"PULSE_SERVER", Server()},
                                       {"XDG_RUNTIME_DIR", folder_ + "/run"},
                                       {"HOME", folder_ + "/home"}}),
                          folder_ + "/clients.log");
  return pid < 0 ? -1 : Wait(pid);
}

}  // namespace kestrava::testing
