// Starting another program and waiting for it to end: the configuration program runs the
// updater from its own folder and waits for it before it takes the keyboard back.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::platform {

class ChildProcess {
 public:
  // Starts `program`, a path that is used as it is (never looked up in a search path), with
  // each argument handed over as exactly one argument, whatever it contains. The child
  // inherits the environment, the working directory and the standard streams. nullptr when
  // it could not be started.
  static std::unique_ptr<ChildProcess> Start(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments = {});

  // Forgets the child without ending it or waiting for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the child has ended, at most `timeout` (none: without limit). True once it
  // has ended.
  bool Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // The exit code once Wait has seen the end; a child ended by a signal (Linux) reports
  // 128 + the signal's number, as shells do.
  std::optional<int> ExitCode() const;

  // Ends the child at once, without letting it clean up. False when it had ended already.
  bool Kill();

 private:
  struct Impl;
  explicit ChildProcess(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrava::platform
