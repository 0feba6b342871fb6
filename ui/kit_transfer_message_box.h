// How the macro transfer tells the user that a slot table of the keyboard is full: the kit's
// message box, without owner window, in the interface language. The transfer asks from the
// notifier thread; the box is shown on the UI thread while it waits.
#pragma once

#include "macro/macro_transfer.h"

namespace kestrava::ui {

class KitTransferMessageBox : public macro::TransferMessageBox {
 public:
  void ShowWarning(const std::wstring& title, const std::wstring& text) override;
  void ShowWarningWithDetail(const std::wstring& title, const std::wstring& text,
                             const std::wstring& detail) override;
};

}  // namespace kestrava::ui
