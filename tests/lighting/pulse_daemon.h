// A PulseAudio daemon of the test's own: private runtime folder, anonymous socket, a null sink
// as the default output (or no sink at all), stopped by its pid. Also runs the Pulse clients
// (pactl, paplay) against it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrava::testing {

class PulseDaemon {
 public:
  static constexpr const char* kSinkName = "kestrava_test";

  // pulseaudio, pactl and paplay are all on the PATH.
  static bool Installed();

  // Starts the daemon and waits until it answers; withSink false loads no output at all.
  explicit PulseDaemon(bool withSink = true);
  // Stops the daemon (SIGTERM, SIGKILL when it lingers) and removes its folder.
  ~PulseDaemon();
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  bool Ready() const { return ready_; }
  // The value for PULSE_SERVER.
  std::string Server() const { return "unix:" + folder_ + "/native"; }
  const std::string& Folder() const { return folder_; }
  pid_t Pid() const { return pid_; }
  // The daemon's own output so far, for failure messages.
  std::string Log() const;

  // Ends the daemon at once, as a crash would.
  void Kill();

  // Runs a Pulse client against this daemon and returns its exit status (-1 if it did not run).
  int RunClient(const std::vector<std::string>& argv) const;

 private:
  std::string folder_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace kestrava::testing
