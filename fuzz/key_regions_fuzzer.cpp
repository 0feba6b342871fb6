// libFuzzer target for the keyboard picture's key-region file: any bytes give keys or an error
// naming the file, never both; reading the file and parsing its text agree; the colour and
// rectangle readers take any attribute text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_temp_file.h"
#include "ui/key_region_file.h"

namespace {

using kestrava::ui::KeyRegionFile;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const KeyRegionFile::Result parsed = KeyRegionFile::Parse(text, "fuzz input");
  if (!parsed.error.empty() && !parsed.keys.empty()) std::abort();
  if (!parsed.error.empty() && parsed.error.find("fuzz input") == std::string::npos) std::abort();
  for (const auto& [id, key] : parsed.keys) {
    if (key.id != id) std::abort();
  }

  const auto file = kestrava::fuzz::ScratchFolder() / "positions.xml";
  kestrava::fuzz::WriteBytes(file, data, size);
  const KeyRegionFile::Result read = KeyRegionFile::Read(file);
  if (read.keys != parsed.keys || read.error.empty() != parsed.error.empty()) std::abort();

  (void)KeyRegionFile::ParseColor(text);
  (void)KeyRegionFile::ParseRect(text);
  return 0;
}
