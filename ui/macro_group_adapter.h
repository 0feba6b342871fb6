// The macro editor's group list on Qt's model/view classes: one row per group of "record.group",
// drawn by the list view (no widget per row, so ten thousand groups stay quick). A row's name is
// edited in place and goes straight into the held vector; the groups are published later, with
// the next notification of "record.group".
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/shape_vector.h"
#include "ui/shown_rows_model.h"

namespace kestrava::ui {

class MacroGroupAdapter : public ShownRowsModel<QAbstractListModel> {
  Q_OBJECT

 public:
  // Called with (row, the group's name) when a row is clicked.
  using ClickListener = std::function<void(int index, const std::wstring& name)>;

  // Names made for new groups: the format's number starts at the number of groups.
  static constexpr wchar_t kGroupNameFormat[] = L"Group %d";

  // groups: the window model's "record.group"; it must outlive the adapter.
  explicit MacroGroupAdapter(ShapeVector<RecordGroup>& groups, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // An edited name, stored into the held vector without notification.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Appends a group with this name, or with a made-up one (UnusedGroupName) when it is empty;
  // the append notifies every peer of "record.group" (which saves the groups).
  void AddGroup(const std::wstring& name);
  // Removes group index (nothing for an index out of range, -1 among them).
  void RemoveGroup(int index);

  void SetClickListener(ClickListener listener) { clickListener_ = std::move(listener); }
  // The list view's click on a row.
  void OnItemClicked(int index);
  // The row clicked last; -1 before any.
  int Selected() const { return selected_; }

  // The groups changed: the view draws them again. Rows added or removed are taken at the end,
  // so the selected row keeps its number while it exists.
  void NotifyDataChanged();

  // "Group %d" with the first number from start on that no group carries exactly (letter case
  // counts).
  static std::wstring UnusedGroupName(const std::vector<RecordGroup>& groups, int start);
  static std::wstring UnusedGroupName(const std::function<bool(const std::wstring&)>& taken,
                                      int start);

 private:
  ShapeVector<RecordGroup>& groups_;
  int selected_ = -1;
  ClickListener clickListener_;
};

}  // namespace kestrava::ui
