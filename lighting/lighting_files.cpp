/*
 * Works out the user's folder once and loads both tables from it; the results are dropped, as a
 * failed load still leaves defaults in its table.
 */
#include "lighting/lighting_files.h"

#include "core/user_files_place.h"
#include "lighting/led_effect_table.h"
#include "lighting/side_model_table.h"
#include "platform/user_config_folder.h"

namespace kestrava::lighting {

void LoadLightingFiles(const std::filesystem::path& programFolder) {
  const std::filesystem::path folder = UserFilesFolder(programFolder, platform::UserConfigFolder());
  SideModelTable::Instance().Load(folder / SideModelTable::kFileName);
  LedEffectTable::Instance().Load(folder / LedEffectTable::kFileName);
}

}  // namespace kestrava::lighting
