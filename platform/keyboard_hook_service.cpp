// The process's keyboard hook: the system's (os_input_backend.h) unless a test replaced it.
#include "platform/keyboard_hook_service.h"

#include "platform/os_input_backend.h"
#include "platform/service_override.h"

namespace kestrava::platform {

namespace {

ServiceOverride<KeyboardHookService>& Override() {
  static ServiceOverride<KeyboardHookService> override;
  return override;
}

}  // namespace

std::shared_ptr<KeyboardHookService> SystemKeyboardHookService() {
  // The system's hook lives for the whole process; the pointer does not own it.
  return Override().Or(
      std::shared_ptr<KeyboardHookService>(&OsKeyboardHookService(), [](KeyboardHookService*) {}));
}

void SetSystemKeyboardHookService(std::shared_ptr<KeyboardHookService> service) {
  Override().Set(std::move(service));
}

}  // namespace kestrava::platform
