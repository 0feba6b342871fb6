// The macro editor's event list on Qt's model/view classes: the working list, one row per key
// event with its code, key name, press or release and delay. The delay is edited in place; the
// header's sort marks change on a click but the events keep their playing order.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <optional>

#include "core/model_records.h"
#include "core/shape_vector.h"
#include "ui/shown_rows_model.h"

namespace kestrava::ui {

class KeyAndDelayAdapter : public ShownRowsModel<QAbstractTableModel> {
  Q_OBJECT

 public:
  enum Column { kCodeColumn = 0, kNameColumn, kStateColumn, kDelayColumn, kColumnCount };
  // Sort marks of the header, as the list view knows them.
  enum SortMark { kNoSort = 0, kAscending = 1, kDescending = 2 };
  // The one column the sort refuses.
  static constexpr int kUnsortableColumn = 5;
  // The translation context of the texts shown in the rows and the header.
  static constexpr char kContext[] = "macro";

  explicit KeyAndDelayAdapter(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // A delay typed into a row (see ParseDelay); nothing is notified.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // "col1" to "col4": the names of the header's columns.
  static QString ColumnName(int column);

  // A click on the header of column: turns its mark (none or descending -> ascending,
  // ascending -> descending), clears the marks of all count columns and stores the new one.
  // False for kUnsortableColumn. The events are not reordered.
  bool Sort(int column, int* marks, int count);
  // The header's marks, for the view.
  const std::array<int, kColumnCount>& SortMarks() const { return marks_; }
  bool SortColumn(int column);

  // The working list changed (recorded, loaded from a group, an item command): redraw.
  void NotifyDataChanged();
  // The language changed: the header and the state texts are drawn again.
  void Retranslate();

  // The number at the start of text, as "%d" reads it (blanks first, then an optional sign and
  // digits; a number beyond int is clamped); nothing when the text does not start with one.
  static std::optional<int> ParseDelay(const QString& text);

  // The editor's working list: a copy of the selected group's events.
  ShapeVector<RecordItem> items;

 private:
  std::array<int, kColumnCount> marks_{};
};

}  // namespace kestrava::ui
