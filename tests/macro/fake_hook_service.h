// A keyboard hook service for tests: installs by keeping the procedure, and delivers the events
// a test hands it the way the system would.
#pragma once

#include <utility>

#include "platform/keyboard_hook_service.h"

namespace kestrava::macro::testing {

class FakeHookService : public platform::KeyboardHookService {
 public:
  bool Install(platform::KeyHookProcedure procedure) override {
    ++installs;
    if (procedure_ || refuse) return false;
    procedure_ = std::move(procedure);
    return true;
  }
  bool Uninstall() override {
    ++uninstalls;
    if (!procedure_) return false;
    procedure_ = nullptr;
    return true;
  }
  bool IsInstalled() const override { return procedure_ != nullptr; }

  // What the system does with a key event: false means it passed on to the next hook.
  bool Deliver(const platform::KeyEvent& event) { return procedure_ && procedure_(event); }

  bool refuse = false;
  int installs = 0;
  int uninstalls = 0;

 private:
  platform::KeyHookProcedure procedure_;
};

}  // namespace kestrava::macro::testing
