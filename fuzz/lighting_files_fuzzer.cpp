// libFuzzer target for "ledeffect.xml" and "sidemodel.xml": any file loads (or is replaced by
// the defaults) into entries within their ranges, and what is then saved reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_temp_file.h"
#include "lighting/led_effect_table.h"
#include "lighting/side_model_table.h"

namespace {

namespace fs = std::filesystem;
using kestrava::lighting::LedEffectTable;
using kestrava::lighting::SideModelTable;

// Drives one LED effect table through load, range check, save and reload; each broken expectation
// aborts, which libFuzzer records as a crash.
void CheckLedEffect(const fs::path& folder, const uint8_t* data, size_t size) {
  const fs::path file = folder / LedEffectTable::kFileName;
  kestrava::fuzz::WriteBytes(file, data, size);
  LedEffectTable table;
  // The result is ignored on purpose: refused bytes must still leave entries that pass the checks
  // below.
  table.Load(file);
  for (const LedEffectTable::Entry& e : table.Entries()) {
    if (e.speed > 2 || e.brightness > 3 || e.deriction > 1) std::abort();
  }
  if (!table.Save()) std::abort();
  LedEffectTable again;
  // Here a failed load is an error, since the file should now hold what Save() wrote, not the fuzz
  // input.
  if (!again.Load(file)) std::abort();
  if (again.Entries() != table.Entries() || again.Selected() != table.Selected()) std::abort();
}

// Same round trip for the side models, whose entries are reached by index; a brightness of 7
// passes and 8 aborts.
void CheckSideModel(const fs::path& folder, const uint8_t* data, size_t size) {
  const fs::path file = folder / SideModelTable::kFileName;
  kestrava::fuzz::WriteBytes(file, data, size);
  SideModelTable table;
  table.Load(file);
  for (int i = 0; i < SideModelTable::kEntryCount; ++i) {
    if (table.Brightness(i) > 7) std::abort();
  }
  if (!table.Save()) std::abort();
  SideModelTable again;
  if (!again.Load(file)) std::abort();
  if (again.Entries() != table.Entries() || again.Selected() != table.Selected()) std::abort();
}

}  // namespace

// Both readers get the same bytes, each under its own file name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& folder = kestrava::fuzz::ScratchFolder();
  CheckLedEffect(folder, data, size);
  CheckSideModel(folder, data, size);
  return 0;
}
