/*
 * Starts a child process with an adjusted environment and owns it until it is reaped. The
 * constructor builds the environment and spawns; Running() polls without blocking, and the
 * destructor ends whatever still runs. pid_ and reaped_ together ensure that a child is waited for
 * successfully only once.
 */
#include "bench/spawned_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace kestrava::bench {

namespace {

constexpr std::chrono::seconds kTermLimit{5};
constexpr std::chrono::milliseconds kLook{10};

}  // namespace

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv,
                               const std::vector<std::string>& env, const std::string& output,
                               const std::vector<std::string>& drop) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The "=" stays in the name, so that "PATH=" does not match an entry for "PATHS=".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& d : drop) replaced = replaced || name == d + "=";
    for (const std::string& o : env) replaced = replaced || o.rfind(name, 0) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Pointers are taken only once envStrings is complete, because a later push_back could move the
  // strings.
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the order added, so standard error must be duplicated after standard output
  // points to the file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

SpawnedProgram::~SpawnedProgram() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGTERM);
  const auto limit = std::chrono::steady_clock::now() + kTermLimit;
  // 0 means still running; an ended child or an error leaves the loop.
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(kLook);
  }
}

bool SpawnedProgram::Running() {
  if (pid_ <= 0 || reaped_) return false;
  if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  reaped_ = true;
  return false;
}

}  // namespace kestrava::bench
