// The warning message box the upgrade asks for: caption "Warning!", an OK button. The window
// shows it on its user-interface thread while the asking thread waits.
#pragma once

#include <string>

namespace kestrava::updater {

class WarningBox {
 public:
  virtual ~WarningBox() = default;
  // Returns once the user has closed the box.
  virtual void ShowWarning(const std::wstring& text) = 0;
};

}  // namespace kestrava::updater
