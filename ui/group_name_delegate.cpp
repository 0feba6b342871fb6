/*
 * Builds the in-place editor of a group's name, which commits at each change the user makes but
 * not when code sets the text.
 */
#include "ui/group_name_delegate.h"

#include <QLineEdit>

namespace kestrava::ui {

QWidget* GroupNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const {
  auto* editor = new QLineEdit(parent);
  editor->setObjectName(kEditorName);
  editor->setFrame(false);
  auto* self = const_cast<GroupNameDelegate*>(this);
  connect(editor, &QLineEdit::textEdited, self, [self, editor] { emit self->commitData(editor); });
  return editor;
}

}  // namespace kestrava::ui
