#include <fontconfig/fontconfig.h>

#include "platform/fonts_ahead.h"

namespace kestrava::platform {

std::jthread ReadFontsAhead() {
  // FcInit makes what it reads the process's current configuration, atomically. Should the
  // toolkit ask for it before this is done, it reads its own and one of the two is dropped: work
  // done twice, nothing broken.
  return std::jthread([] { FcInit(); });
}

}  // namespace kestrava::platform
