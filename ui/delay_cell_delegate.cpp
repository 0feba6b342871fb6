/*
 * Builds the in-place editor of a delay and commits through the delegate's signals while the user
 * types.
 */
#include "ui/delay_cell_delegate.h"

#include "ui/key_and_delay_adapter.h"
#include "ui/s_edit_ex.h"

namespace kestrava::ui {

QWidget* DelayCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const {
  auto* editor = new SEditEx(parent);
  editor->setObjectName(kEditorName);
  editor->setFrame(false);
  auto* self = const_cast<DelayCellDelegate*>(this);
  // textEdited reports the user's changes only, so filling the box from the model commits nothing.
  connect(editor, &QLineEdit::textEdited, self, [self, editor](const QString& text) {
    if (KeyAndDelayAdapter::ParseDelay(text)) emit self->commitData(editor);
  });
  // Enter is not typed into the box; it ends the edit.
  connect(editor, &SEditEx::keyEnter, self, [self, editor] {
    // The commit precedes the close, while the editor still holds its text.
    emit self->commitData(editor);
    emit self->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
  });
  return editor;
}

}  // namespace kestrava::ui
