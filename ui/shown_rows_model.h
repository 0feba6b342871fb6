// What the editor's list adapters share: the number of rows their views know, which follows the
// held data only when told (NotifyDataChanged), since the data changes first and the views learn
// of it afterwards. Model is QAbstractListModel or QAbstractTableModel.
#pragma once

#include <QModelIndex>

namespace kestrava::ui {

template <class Model>
class ShownRowsModel : public Model {
 protected:
  explicit ShownRowsModel(int shownRows, QObject* parent) : Model(parent), shownRows_(shownRows) {}

  int ShownRows() const { return shownRows_; }
  // Tells the views of the rows added at the end or removed from it, so that they know `rows`.
  void SyncRowCount(int rows) {
    if (rows > shownRows_) {
      this->beginInsertRows(QModelIndex(), shownRows_, rows - 1);
      shownRows_ = rows;
      this->endInsertRows();
    } else if (rows < shownRows_) {
      this->beginRemoveRows(QModelIndex(), rows, shownRows_ - 1);
      shownRows_ = rows;
      this->endRemoveRows();
    }
  }

 private:
  int shownRows_;
};

}  // namespace kestrava::ui
