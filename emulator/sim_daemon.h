// The kbsim daemon as `kbsim` and the tests drive it, whatever carries its requests: a local
// socket on Linux, a named pipe (\\.\pipe\NAME) on Windows. The endpoint is that socket's path
// or that pipe's name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::emulator {

class Keyboard;  // emulator/keyboard.h

class SimDaemon {
 public:
  virtual ~SimDaemon() = default;
  // Makes the endpoint. Refuses one where another daemon answers.
  virtual bool Start(std::string* error) = 0;
  // Serves until "quit" or RequestStop, then ends every client's conversation.
  virtual void Run() = 0;
  // Safe from a signal handler and from any thread.
  virtual void RequestStop() = 0;
};

std::unique_ptr<SimDaemon> MakeSimDaemon(std::shared_ptr<Keyboard> keyboard, std::string endpoint);

// The system's requests to end (SIGINT and SIGTERM; a console's Ctrl+C or closing) stop daemon,
// until called again with nullptr.
void StopSimDaemonOnSignals(SimDaemon* daemon);

struct SimReply {
  bool ok = false;
  std::string text;  // the rest of an "ok" or "err" line, or the block of a "data" reply
};

// One request on a connection of its own; nullopt when no daemon answers at endpoint, or when
// the endpoint was refused as another user's (said on standard error already; the reason goes
// into refused).
std::optional<SimReply> RequestSimDaemon(const std::string& endpoint, std::string_view line,
                                         std::string* refused = nullptr);

// Before a daemon serves the default endpoint: on Linux the private folder it lives in outside a
// runtime folder, refused when another user made it first. False with the reason in error.
bool PrepareDefaultSimEndpoint(const std::string& endpoint, std::string* error);

}  // namespace kestrava::emulator
