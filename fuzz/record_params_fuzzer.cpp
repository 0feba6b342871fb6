// libFuzzer target for "recordparam.xml": any bytes give a verdict, and what was read survives
// being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "macro/macro_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrava;
  RecordParam params;
  if (!macro::ParseRecordParams(std::string_view(reinterpret_cast<const char*>(data), size),
                                params)) {
    return 0;
  }
  RecordParam again{9, 9, 9, 9, 9, 9, 9, 9};
  if (!macro::ParseRecordParams(macro::FormatRecordParams(params), again) || !(again == params)) {
    std::abort();
  }
  return 0;
}
