#include "ui/key_and_delay_adapter.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

namespace kestrava::ui {

namespace {

// The header texts by column.
constexpr const char* kColumnTexts[KeyAndDelayAdapter::kColumnCount] = {
    QT_TRANSLATE_NOOP("macro", "Code"),
    QT_TRANSLATE_NOOP("macro", "Key"),
    QT_TRANSLATE_NOOP("macro", "Action"),
    QT_TRANSLATE_NOOP("macro", "Delay (ms)"),
};
constexpr const char* kPressText = QT_TRANSLATE_NOOP("macro", "Key down");
constexpr const char* kReleaseText = QT_TRANSLATE_NOOP("macro", "Key up");

// QT_TRANSLATE_NOOP only marks the literals for extraction; the lookup happens here on each call.
// The context literal in those macros must equal kContext, or no translation is found and the
// English text is shown.
QString Translate(const char* text) {
  return QCoreApplication::translate(KeyAndDelayAdapter::kContext, text);
}

// The events, kept alive for as long as the caller reads them.
struct Events {
  explicit Events(const ShapeVector<RecordItem>& property) : array(property.Load()) {}
  // The reference points into array, so it must not outlive this object. An empty array yields the
  // static empty vector, which lets callers test size() without a case of their own.
  const std::vector<RecordItem>& Items() const {
    static const std::vector<RecordItem> kNone;
    return array->empty() ? kNone : (*array)[0];
  }
  ShapeVector<RecordItem>::ArrayPtr array;
};

}  // namespace

KeyAndDelayAdapter::KeyAndDelayAdapter(QObject* parent) : ShownRowsModel(0, parent) {}

int KeyAndDelayAdapter::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ShownRows();
}

int KeyAndDelayAdapter::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

// The edit role gets the same text as the display, so the delay's editor opens on the number shown
// and hands text back to setData.
QVariant KeyAndDelayAdapter::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole) return {};
  const Events events(items);
  const int row = index.row();
  if (!index.isValid() || row < 0 || row >= static_cast<int>(events.Items().size())) return {};
  const RecordItem& item = events.Items()[static_cast<size_t>(row)];
  switch (index.column()) {
    case kCodeColumn:
      return QString::number(item.code);
    case kNameColumn:
      return QString::fromStdWString(item.name);
    case kStateColumn:
      return Translate(item.state != 0 ? kPressText : kReleaseText);
    case kDelayColumn:
      return QString::number(item.delay);
    default:
      return {};
  }
}

QVariant KeyAndDelayAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    return Translate(kColumnTexts[section]);
  }
  return {};
}

std::optional<int> KeyAndDelayAdapter::ParseDelay(const QString& text) {
  int at = 0;
  while (at < text.size() && text[at].isSpace()) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
    negative = text[at] == u'-';
    ++at;
  }
  const int firstDigit = at;
  long long value = 0;
  // One above the largest int, so that the negated limit is exactly the smallest int. Capping
  // after each digit keeps the product far below the range of long long: "3000000000" stops at
  // 2147483648 and ends as 2147483647, while "-3000000000" ends as -2147483648.
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
    value = std::min(value * 10 + (text[at].unicode() - u'0'), kLimit);
    ++at;
  }
  // No digit directly after the blanks and sign means no number: "", "abc" and "- 5" end here,
  // while " 12ms" gives 12 and ignores the rest.
  if (at == firstDigit) return std::nullopt;
  if (negative) value = -value;
  value = std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max());
  return static_cast<int>(value);
}

bool KeyAndDelayAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != kDelayColumn) return false;
  const std::optional<int> delay = ParseDelay(value.toString());
  // A text without a number leaves the delay as it was; the row shows it again.
  if (!delay) {
    emit dataChanged(index, index);
    return false;
  }
  const int row = index.row();
  // The row is checked inside the modification, against the vector being changed, because the list
  // may have become shorter since the index was made. False means nothing was written, also when
  // the delay already had this value.
  const bool changed = items.ModifyIf([&](std::vector<RecordItem>* values, int count) {
    if (count < 1 || row >= static_cast<int>(values[0].size())) return false;
    RecordItem& item = values[0][static_cast<size_t>(row)];
    if (item.delay == *delay) return false;
    item.delay = *delay;
    return true;
  });
  // Sent even when nothing changed, so that the view replaces what was typed by the stored number,
  // such as 12 for "12ms".
  emit dataChanged(index, index);
  return changed;
}

Qt::ItemFlags KeyAndDelayAdapter::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (index.column() == kDelayColumn) flags |= Qt::ItemIsEditable;
  return flags;
}

QString KeyAndDelayAdapter::ColumnName(int column) {
  return QStringLiteral("col%1").arg(column + 1);
}

bool KeyAndDelayAdapter::Sort(int column, int* marks, int count) {
  if (column == kUnsortableColumn || column < 0 || column >= count) return false;
  // The old mark is read before the loop clears the array, since the new one depends on it. Two
  // clicks on column 1 give it ascending, then descending; a click on column 2 then leaves only
  // column 2 marked, ascending.
  int mark = marks[column];
  if (mark == kNoSort || mark == kDescending) {
    mark = kAscending;
  } else if (mark == kAscending) {
    mark = kDescending;
  }
  for (int i = 0; i < count; ++i) marks[i] = kNoSort;
  marks[column] = mark;
  return true;
}

bool KeyAndDelayAdapter::SortColumn(int column) {
  return Sort(column, marks_.data(), kColumnCount);
}

void KeyAndDelayAdapter::NotifyDataChanged() {
  const int rows = items.Size();
  SyncRowCount(rows);
  if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, kColumnCount - 1));
}

void KeyAndDelayAdapter::Retranslate() {
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
  if (ShownRows() > 0) {
    emit dataChanged(index(0, kStateColumn), index(ShownRows() - 1, kStateColumn));
  }
}

}  // namespace kestrava::ui
