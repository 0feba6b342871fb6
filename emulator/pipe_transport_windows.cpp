// The emulated keyboard as a HID transport over the kbsim daemon's named pipe on Windows.

#include "emulator/pipe_channel_windows.h"
#include "emulator/pipe_io_windows.h"
#include "emulator/sim_client.h"
#include "emulator/sim_transport.h"

namespace kestrava::emulator {

std::string DefaultSimSocketPath() {
  return pipe_io::Utf8FromWide(std::wstring(pipe_io::kPipePrefix) + L"kbsim-" +
                               pipe_io::UserDistinguisher());
}

std::shared_ptr<platform::HidTransport> ConnectSimTransport(const std::string& socketPath) {
  return std::make_shared<SimClientTransport<PipeChannel>>(socketPath);
}

}  // namespace kestrava::emulator
