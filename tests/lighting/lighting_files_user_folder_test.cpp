// An installed copy keeps the lighting files in the user's configuration folder (XDG on Linux),
// seeded from the copies shipped beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/user_files_place.h"
#include "lighting/led_effect_table.h"
#include "lighting/lighting_files.h"
#include "lighting/side_model_table.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

namespace kestrava::lighting {
namespace {

namespace fs = std::filesystem;

TEST(LightingFilesUserFolderTest, InstalledCopyLoadsTheUsersFilesSeededFromTheShippedOnes) {
  testing::TempFolder temp;
  const fs::path program = temp.Path() / "program";
  const fs::path config = temp.Path() / "config";
  fs::create_directories(program);
  std::ofstream(program / kSystemInstallMarker) << "";
  std::ofstream(program / LedEffectTable::kFileName) << "<effect sel=\"5\"/>";
  {
    testing::ScopedVariable xdg("XDG_CONFIG_HOME", config.c_str());
    LoadLightingFiles(program);
  }
  EXPECT_EQ(LedEffectTable::Instance().File(), config / "kestrava" / LedEffectTable::kFileName);
  EXPECT_EQ(LedEffectTable::Instance().Selected(), 5);
  // The shipped copy was missing: the defaults go to the user's folder, not the program's.
  EXPECT_EQ(SideModelTable::Instance().File(), config / "kestrava" / SideModelTable::kFileName);
  EXPECT_TRUE(fs::exists(config / "kestrava" / SideModelTable::kFileName));
  EXPECT_FALSE(fs::exists(program / SideModelTable::kFileName));
}

}  // namespace
}  // namespace kestrava::lighting
