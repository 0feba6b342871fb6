/*
 * Shows the transfer's warning with a single OK button; Ask takes the text before the title, the
 * reverse of ShowWarning.
 */
#include "ui/kit_transfer_message_box.h"

#include <QString>

#include "kit/message_box.h"

namespace kestrava::ui {

void KitTransferMessageBox::ShowWarning(const std::wstring& title, const std::wstring& text) {
  kit::MessageBox::Ask(nullptr, QString::fromStdWString(text), QString::fromStdWString(title),
                       kit::MessageBox::Buttons::Ok);
}

}  // namespace kestrava::ui
