// What each operating-system backend provides to the keyboard hook and key injection services
// (keyboard_hook_service.cpp, key_injection.cpp): the system's own, which tests may replace.
#pragma once

#include <memory>

#include "platform/key_injection.h"
#include "platform/keyboard_hook_service.h"

namespace kestrava::platform {

// The system's synthetic input; made once, on first use.
std::shared_ptr<KeyInjection> MakeOsKeyInjection();
// The system's hook, which lives for the whole process.
KeyboardHookService& OsKeyboardHookService();

}  // namespace kestrava::platform
