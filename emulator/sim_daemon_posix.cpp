// The kbsim daemon on a local socket (emulator/sim_server.h), and one request to it.
#include <csignal>

#include "emulator/sim_channel.h"
#include "emulator/sim_daemon.h"
#include "emulator/sim_server.h"

namespace kestrava::emulator {
namespace {

SimDaemon* g_stopOnSignal = nullptr;

void OnSignal(int) {
  if (g_stopOnSignal) g_stopOnSignal->RequestStop();
}

}  // namespace

std::unique_ptr<SimDaemon> MakeSimDaemon(std::shared_ptr<Keyboard> keyboard, std::string endpoint) {
  return std::make_unique<SimServer>(std::move(keyboard), std::move(endpoint));
}

void StopSimDaemonOnSignals(SimDaemon* daemon) {
  g_stopOnSignal = daemon;
  struct sigaction sa {};
  sa.sa_handler = daemon ? OnSignal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // A client that goes away mid-reply must not end the daemon.
  std::signal(SIGPIPE, SIG_IGN);
}

std::optional<SimReply> RequestSimDaemon(const std::string& endpoint, std::string_view line) {
  SimChannel channel(endpoint, false);
  const auto reply = channel.Request(line);
  if (!reply) return std::nullopt;
  return SimReply{reply->ok, reply->text};
}

}  // namespace kestrava::emulator
