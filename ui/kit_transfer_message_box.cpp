#include "ui/kit_transfer_message_box.h"

#include <QString>

#include "kit/message_box.h"
#include "kit/translator_manager.h"

namespace kestrava::ui {

void KitTransferMessageBox::ShowWarning(const std::wstring& title, const std::wstring& text,
                                        const std::wstring& detail) {
  QString shown = QString::fromStdWString(text);
  if (!detail.empty()) {
    // The box would look the whole up as one text: the text goes translated, the reason under
    // it in the system's words.
    shown = kit::Tr(QString(), shown.toUtf8().constData()) + QStringLiteral("\n\n") +
            QString::fromStdWString(detail);
  }
  kit::MessageBox::Ask(nullptr, shown, QString::fromStdWString(title),
                       kit::MessageBox::Buttons::Ok);
}

}  // namespace kestrava::ui
