#include "ui/macro_group_adapter.h"

#include <algorithm>
#include <cwchar>

namespace kestrava::ui {

namespace {

// The held vector, kept alive for as long as the caller reads it.
struct Groups {
  explicit Groups(const ShapeVector<RecordGroup>& property) : array(property.Load()) {}
  const std::vector<RecordGroup>* operator->() const { return &Items(); }
  const std::vector<RecordGroup>& Items() const {
    static const std::vector<RecordGroup> kNone;
    return array->empty() ? kNone : (*array)[0];
  }
  ShapeVector<RecordGroup>::ArrayPtr array;
};

}  // namespace

MacroGroupAdapter::MacroGroupAdapter(ShapeVector<RecordGroup>& groups, QObject* parent)
    : ShownRowsModel(groups.Size(), parent), groups_(groups) {}

int MacroGroupAdapter::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ShownRows();
}

QVariant MacroGroupAdapter::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  const Groups groups(groups_);
  const int row = index.row();
  if (!index.isValid() || row < 0 || row >= static_cast<int>(groups->size())) return {};
  // The row check also rules out an empty array, so element 0 exists here.
  return QString::fromStdWString((*groups.array)[0][static_cast<size_t>(row)].name);
}

bool MacroGroupAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  const int row = index.row();
  const std::wstring name = value.toString().toStdWString();
  // Unlike a group's index, its name is not checked: an empty, duplicate or unchanged name is
  // stored too and counts as a change.
  const bool changed = groups_.ModifyIf([&](std::vector<RecordGroup>* values, int count) {
    if (count < 1 || row >= static_cast<int>(values[0].size())) return false;
    values[0][static_cast<size_t>(row)].name = name;
    return true;
  });
  if (changed) emit dataChanged(index, index);
  return changed;
}

Qt::ItemFlags MacroGroupAdapter::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

std::wstring MacroGroupAdapter::UnusedGroupName(
    const std::function<bool(const std::wstring&)>& taken, int start) {
  constexpr size_t kNameSize = 48;
  wchar_t name[kNameSize];
  // Ends as soon as taken returns false. For a list of n groups that is after at most n + 1 tries:
  // with three groups, one of them "Group 3", the search starts at 3 and returns "Group 4".
  for (int n = std::max(start, 0);; ++n) {
    std::swprintf(name, kNameSize, kGroupNameFormat, n);
    if (!taken(name)) return name;
  }
}

std::wstring MacroGroupAdapter::UnusedGroupName(const std::vector<RecordGroup>& groups, int start) {
  return UnusedGroupName(
      [&](const std::wstring& name) {
        return std::any_of(groups.begin(), groups.end(),
                           [&](const RecordGroup& g) { return g.name == name; });
      },
      start);
}

void MacroGroupAdapter::AddGroup(const std::wstring& name) {
  std::wstring groupName = name;
  if (groupName.empty()) {
    const Groups groups(groups_);
    groupName = UnusedGroupName(groups.Items(), static_cast<int>(groups->size()));
  }
  groups_.Append(RecordGroup(0, 0, groupName));
  NotifyDataChanged();
}

void MacroGroupAdapter::RemoveGroup(int index) {
  // As unsigned, -1 becomes the largest value, so one comparison rejects negative and too large
  // indexes alike.
  if (static_cast<unsigned>(index) < static_cast<unsigned>(groups_.Size())) {
    groups_.RemoveAt(index);
  }
  NotifyDataChanged();
}

void MacroGroupAdapter::OnItemClicked(int index) {
  // Stored before the listener runs, so that Selected() already gives the new row there. An index
  // outside the list is stored as well, and the listener then gets an empty name.
  selected_ = index;
  if (!clickListener_) return;
  const Groups groups(groups_);
  const bool valid = index >= 0 && index < static_cast<int>(groups->size());
  clickListener_(index, valid ? groups.Items()[static_cast<size_t>(index)].name : std::wstring());
}

void MacroGroupAdapter::NotifyDataChanged() {
  const int rows = groups_.Size();
  SyncRowCount(rows);
  if (rows > 0) emit dataChanged(index(0), index(rows - 1));
}

}  // namespace kestrava::ui
