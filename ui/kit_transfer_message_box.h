// How the macro transfer tells the user that a slot table of the keyboard is full: the kit's
// message box, without owner window, in the interface language. The transfer asks from the
// notifier thread; the box is shown on the UI thread while it waits.
#pragma once

#include <atomic>

#include "macro/macro_transfer.h"

namespace kestrava::ui {

class KitTransferMessageBox : public macro::TransferMessageBox {
 public:
  void ShowWarning(const std::wstring& title, const std::wstring& text) override;
  void ShowWarningWithDetail(const std::wstring& title, const std::wstring& text,
                             const std::wstring& detail) override;

  // While a command of the command line is carried out in the window, its caller is told what
  // the keyboard refused; a box on screen would hold the transfer until someone clicked it.
  class Quiet {
   public:
    explicit Quiet(KitTransferMessageBox& box) : box_(box) { ++box_.quiet_; }
    ~Quiet() { --box_.quiet_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    KitTransferMessageBox& box_;
  };

 private:
  std::atomic<int> quiet_{0};
};

}  // namespace kestrava::ui
