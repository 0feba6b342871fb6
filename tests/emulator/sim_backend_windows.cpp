// The backends of Windows: the model in process, and the daemon's named pipe served by a thread
// of the test (kbsim.exe itself is run by the end-to-end checks).
#include "tests/emulator/sim_backend.h"

namespace kestrava::emulator::testing {

std::vector<const char*> SimBackendNames() { return {"in_process", "daemon"}; }

std::unique_ptr<Backend> MakeSimBackend(const std::string& name) {
  if (name == "in_process") return MakeInProcessBackend();
  if (name == "daemon") return MakeDaemonBackend();
  return nullptr;
}

}  // namespace kestrava::emulator::testing
