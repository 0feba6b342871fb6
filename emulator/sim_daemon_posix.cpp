// The kbsim daemon on a local socket (emulator/sim_server.h), and one request to it.
#include "emulator/sim_daemon.h"

#include <csignal>

#include "emulator/sim_channel.h"
#include "emulator/sim_server.h"
#include "emulator/sim_socket_trust.h"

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

std::optional<SimReply> RequestSimDaemon(const std::string& endpoint, std::string_view line,
                                         std::string* refused) {
  SimChannel channel(endpoint, false);
  const auto reply = channel.Request(line);
  if (refused) *refused = channel.RefusedBecause();
  if (!reply) return std::nullopt;
  return SimReply{reply->ok, reply->text};
}

bool PrepareDefaultSimEndpoint(const std::string& endpoint, std::string* error) {
  const std::string folder = SimFallbackFolder();
  if (!endpoint.starts_with(folder + "/")) return true;  // a runtime folder of our own
  return MakePrivateFolder(folder, true, error);
}

}  // namespace kestrava::emulator
