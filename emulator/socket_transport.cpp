// The emulated keyboard as a HID transport over the kbsim daemon's local socket.

#include <unistd.h>

#include <cstdlib>

#include "emulator/sim_channel.h"
#include "emulator/sim_client.h"
#include "emulator/sim_socket_trust.h"
#include "emulator/sim_transport.h"

namespace kestrava::emulator {
namespace {

using SocketTransport = SimClientTransport<SimChannel>;

}  // namespace

std::string DefaultSimSocketPath() {
  constexpr const char* kSocketName = "/kbsim.sock";
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR");
      dir && dir[0] == '/' && IsPrivateFolder(dir)) {
    return std::string(dir) + kSocketName;
  }
  return SimFallbackFolder() + kSocketName;
}

// The pointer is never null, so it does not tell whether a daemon is answering.
std::shared_ptr<platform::HidTransport> ConnectSimTransport(const std::string& socketPath) {
  return std::make_shared<SocketTransport>(socketPath);
}

}  // namespace kestrava::emulator
