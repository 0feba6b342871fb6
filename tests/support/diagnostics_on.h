// The diagnostic lines turned on for one scope, as --diagnostics turns them on for a program.
#pragma once

#include "core/diagnostics.h"

namespace kestrava::testing {

class DiagnosticsOn {
 public:
  DiagnosticsOn() { SetDiagnosticsEnabled(true); }
  ~DiagnosticsOn() { SetDiagnosticsEnabled(false); }
  DiagnosticsOn(const DiagnosticsOn&) = delete;
  DiagnosticsOn& operator=(const DiagnosticsOn&) = delete;
};

}  // namespace kestrava::testing
