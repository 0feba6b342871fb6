// libFuzzer target for the settings reader: any bytes must give some settings, never a crash.
#include <cstddef>
#include <cstdint>

#include "core/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::Settings s = kestrava::ReadSettingsText(reinterpret_cast<const char*>(data), size);
  // Touch what was read so that nothing is optimised away.
  volatile size_t sink = s.language.size() + s.functionKeys.size() + s.combinations.size();
  (void)sink;
  return 0;
}
