// KESTRAVA_DIAGNOSTICS turns the diagnostic lines on only when it is "1".
#include <gtest/gtest.h>

#include "core/diagnostics.h"
#include "tests/support/scoped_variable.h"

namespace kestrava {
namespace {

// A null value stands for an unset variable, a case of its own beside the empty string.
TEST(DiagnosticsVariable, OnlyOneTurnsTheLinesOn) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}, {"yes", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    testing::ScopedVariable variable(kDiagnosticsVariable, c.value);
    // Clears what the case before left on; without it "0" would follow "1" with the lines already
    // enabled.
    SetDiagnosticsEnabled(false);
    char program[] = "kestrava";
    char* argv[] = {program, nullptr};
    int argc = 1;
    EXPECT_EQ(EnableDiagnosticsIfAsked(argc, argv), c.on);
    // The variable takes no argument from the command line.
    EXPECT_EQ(argc, 1);
  }
  SetDiagnosticsEnabled(false);
}

}  // namespace
}  // namespace kestrava
