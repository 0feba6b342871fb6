// The kit tests' skin (tests/kit/skin, copied to the build folder with its translations compiled)
// and a fixture that loads it, installs it and knows the probe control under the tag "cbimg".
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "kit/control_registry.h"
#include "kit/layout_loader.h"
#include "kit/named_ids.h"
#include "kit/resource_provider.h"
#include "kit/skin.h"
#include "tests/kit/probe_control.h"

namespace kestrava::testing {

inline QString TestSkinFolder() { return QStringLiteral(KIT_TEST_SKIN); }
// The same skin compiled into the test program.
inline constexpr const char* kTestSkinResources = ":/testskin";

// Ids as a program registers them: some of the table's names are not in the layouts.
inline const kit::NamedIds& TestIds() {
  static const kit::NamedIds ids{
      {"_name_start", 65535},
      {"version", 65544},
      {"btn_upgrade", 65547},
      {"btn_close", 65548},
      {"bar_profile0_speed", 65591},
      {"bar_profile0_brightness", 65593},
      {"cbx_in_lv", 65543},
      {"cmb_profile0_mode", 65588},
      {"radio_profile1_color0", 65607},
      {"radio_profile1_color1", 65608},
      {"img_keyboard", 65540},
      {"tab_profile_sel", 65541},
      {"edit_name", 65576},
      {"msgtitle", 65581},
  };
  return ids;
}

class SkinFixture : public ::testing::Test {
 protected:
  SkinFixture() {
    controls.Register<ProbeControl>(QStringLiteral("cbimg"));
    skin->Install();
  }

  // The main layout, owned by the test.
  std::unique_ptr<QWidget> LoadMain() {
    return std::unique_ptr<QWidget>(loader.Load(QStringLiteral("LAYOUT:XML_MAINWND")));
  }

  std::unique_ptr<kit::Skin> skin =
      std::make_unique<kit::Skin>(kit::ResourceProvider::FromFolder(TestSkinFolder()));
  kit::ControlRegistry controls;
  kit::LayoutLoader loader{*skin, controls, TestIds()};
};

}  // namespace kestrava::testing
