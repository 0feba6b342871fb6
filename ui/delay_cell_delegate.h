// The editor of an event row's delay: the "editex" box named "key_delay". What is typed counts
// as soon as it reads as a number, so a delay being typed when the dialog closes is kept; a text
// that does not read leaves the event's delay as it was.
#pragma once

#include <QStyledItemDelegate>

namespace kestrava::ui {

class DelayCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr char kEditorName[] = "key_delay";

  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
};

}  // namespace kestrava::ui
