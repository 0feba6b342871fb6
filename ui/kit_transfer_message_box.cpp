#include "ui/kit_transfer_message_box.h"

#include <QString>

#include "kit/message_box.h"
#include "kit/translator_manager.h"

namespace kestrava::ui {

void KitTransferMessageBox::ShowWarning(const std::wstring& title, const std::wstring& text) {
  if (quiet_ > 0) return;
  kit::MessageBox::Ask(nullptr, QString::fromStdWString(text), QString::fromStdWString(title),
                       kit::MessageBox::Buttons::Ok);
}

void KitTransferMessageBox::ShowWarningWithDetail(const std::wstring& title,
                                                  const std::wstring& text,
                                                  const std::wstring& detail) {
  if (quiet_ > 0) return;
  // Translated here, since the box finds no translation for the text with the detail in it.
  const QString translated = kit::Tr(QString(), QString::fromStdWString(text).toUtf8().constData());
  kit::MessageBox::Ask(nullptr,
                       translated + QStringLiteral("\n\n") + QString::fromStdWString(detail),
                       QString::fromStdWString(title), kit::MessageBox::Buttons::Ok);
}

}  // namespace kestrava::ui
