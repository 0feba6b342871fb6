// Test helper: the emulated keyboard behind a transport, reached in one of several ways, each
// by its name: "in_process" (the model in this process), "daemon" (the daemon's own transport,
// a local socket or a named pipe, served by a thread of this process) and, where the test can
// start one, "socket" (a real `kbsim serve` child).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/device_watch.h"
#include "platform/hid_transport.h"

namespace kestrava::emulator::testing {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::shared_ptr<platform::HidTransport> Transport() = 0;
  virtual std::unique_ptr<platform::DeviceWatch> Watch(platform::DeviceEventHandler handler) = 0;
  virtual void Plug() = 0;
  virtual void Unplug() = 0;
  virtual void FailNextSets(int n) = 0;
  virtual std::vector<std::string> LogLines() = 0;
};

// The names this system's tests can use.
std::vector<const char*> SimBackendNames();
// nullptr when it did not come up.
std::unique_ptr<Backend> MakeSimBackend(const std::string& name);

// The two every system has; the system's file adds its own to the names above.
std::unique_ptr<Backend> MakeInProcessBackend();
std::unique_ptr<Backend> MakeDaemonBackend();
// A daemon endpoint nobody else uses: the default one with a suffix of this run's own.
std::string FreshSimEndpoint();

// The lines of a "log" reply.
std::vector<std::string> SplitLogLines(const std::string& text);

}  // namespace kestrava::emulator::testing
