// The user's configuration folder on Linux: which variables count, and the user database when
// the environment tells nothing.
#include "platform/user_config_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "tests/support/scoped_variable.h"

namespace kestrava::platform {
namespace {

using kestrava::testing::ScopedVariable;

// An absolute XDG_CONFIG_HOME wins, then an absolute HOME with `.config` added, then the home from
// the user database. A relative value counts as unset: "conf" with HOME "/home/u" gives
// "/home/u/.config/kestrava".
TEST(UserConfigFolder, FromTheBaseDirectoryVariablesElseTheUserDatabase) {
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  // Copied into a string because getpwuid returns static storage that a later lookup, such as one
  // inside UserConfigFolder, may overwrite.
  const std::string databaseHome = me->pw_dir;
  const struct {
    const char* what;
    const char* xdgConfigHome;
    const char* home;
    std::string expected;
  } cases[] = {
      {"XDG_CONFIG_HOME", "/x/conf", "/home/u", "/x/conf/kestrava"},
      {"relative XDG_CONFIG_HOME is ignored", "conf", "/home/u", "/home/u/.config/kestrava"},
      {"empty XDG_CONFIG_HOME", "", "/home/u", "/home/u/.config/kestrava"},
      {"no XDG_CONFIG_HOME", nullptr, "/home/u", "/home/u/.config/kestrava"},
      {"relative HOME", nullptr, "home/u", databaseHome + "/.config/kestrava"},
      {"no HOME", nullptr, nullptr, databaseHome + "/.config/kestrava"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both variables are set for each case, null standing for an absent one, so the environment of
    // the test run can't decide the result.
    ScopedVariable xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(UserConfigFolder(), std::filesystem::path(c.expected));
  }
}

}  // namespace
}  // namespace kestrava::platform
