/*
 * Starts no work here: the returned std::jthread has no thread to join.
 */
#include "platform/fonts_ahead.h"

namespace kestrava::platform {

std::jthread ReadFontsAhead() { return {}; }

}  // namespace kestrava::platform
