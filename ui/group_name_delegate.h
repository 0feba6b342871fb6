// The editor of a group row's name: the edit named "group_name". Each change goes into the
// group at once, so a name being typed when the dialog closes is kept.
#pragma once

#include <QStyledItemDelegate>

namespace kestrava::ui {

class GroupNameDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr char kEditorName[] = "group_name";

  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
};

}  // namespace kestrava::ui
