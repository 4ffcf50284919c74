#pragma once
// A list model over a value list that is replaced whole: rows that stay the same item get only the
// roles that changed; a list of other items is reset. `Row` gives `sameItem(a, b)` and
// `changedRoles(a, b)`. GUI thread.
#include <QAbstractListModel>
#include <QList>

template <typename Row>
class RowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    const QList<Row> &rows() const { return rows_; }

protected:
    const Row *at(const QModelIndex &i) const {
        return i.isValid() && i.row() < rows_.size() ? &rows_[i.row()] : nullptr;
    }
    void setRows(QList<Row> next) {
        bool same = next.size() == rows_.size();
        for (qsizetype r = 0; same && r < next.size(); ++r)
            same = Row::sameItem(rows_[r], next[r]);
        if (!same) {
            beginResetModel();
            rows_ = std::move(next);
            endResetModel();
            return;
        }
        for (qsizetype r = 0; r < next.size(); ++r) {
            const QList<int> roles = Row::changedRoles(rows_[r], next[r]);
            rows_[r] = next[r];
            if (!roles.isEmpty())
                emit dataChanged(index(int(r)), index(int(r)), roles);
        }
    }

private:
    QList<Row> rows_;
};
