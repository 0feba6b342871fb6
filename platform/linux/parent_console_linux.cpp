// Linux programs keep the standard streams they were started with.
#include "platform/parent_console.h"

namespace kestrava::platform {

void UseParentConsole() {}

}  // namespace kestrava::platform
