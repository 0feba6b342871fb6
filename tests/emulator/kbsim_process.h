// Test helper: a `kbsim serve` child process on a socket of its own, and `kbsim ctl` runs
// against it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrava::emulator::testing {

struct CtlResult {
  int exitCode = -1;
  std::string out;
};

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class KbsimProcess {
 public:
  // Starts `kbsim serve [--socket socket] args...` with extra environment entries
  // ("NAME=value") and waits for the socket path on its first line. nullptr when it does not
  // come up; firstLine then holds what it printed.
  static std::unique_ptr<KbsimProcess> Start(const std::string& socket,
                                             const std::vector<std::string>& args = {},
                                             const std::vector<std::string>& env = {},
                                             std::string* firstLine = nullptr);
  // Ends the daemon with "quit", or kills it when it does not go.
  ~KbsimProcess();

  const std::string& socket() const { return socket_; }
  pid_t pid() const { return pid_; }

  CtlResult Ctl(const std::vector<std::string>& args) const;
  // Sends the signal and waits up to 5 s; the exit code, or -1 when it did not end normally.
  int Signal(int signal);
  // Waits up to 5 s for the process to end; its exit code, or -1.
  int WaitExit();

 private:
  KbsimProcess() = default;
  pid_t pid_ = -1;
  std::string socket_;
};

// Runs the kbsim executable with these arguments and collects its exit code and stdout.
CtlResult RunKbsim(const std::vector<std::string>& args);

}  // namespace kestrava::emulator::testing
