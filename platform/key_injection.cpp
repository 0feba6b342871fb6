// The process's synthetic input: the system's (os_input_backend.h) unless a test replaced it.
#include "platform/key_injection.h"

#include "platform/os_input_backend.h"
#include "platform/service_override.h"

namespace kestrava::platform {

namespace {

ServiceOverride<KeyInjection>& Override() {
  static ServiceOverride<KeyInjection> override;
  return override;
}

}  // namespace

std::shared_ptr<KeyInjection> SystemKeyInjection() {
  static const std::shared_ptr<KeyInjection> system = MakeOsKeyInjection();
  return Override().Or(system);
}

void SetSystemKeyInjection(std::shared_ptr<KeyInjection> injection) {
  Override().Set(std::move(injection));
}

}  // namespace kestrava::platform
