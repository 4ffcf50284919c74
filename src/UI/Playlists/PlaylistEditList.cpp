/*
 * Holds the rows of a playlist being edited and records the source number of each one removed.
 * setRows() begins an edit and empties that record; remove() and move() then change the rows, and
 * order() reads the result. Source numbers travel with their rows, so they still identify a row
 * after its index has shifted.
 */
#include "UI/Playlists/PlaylistEditList.h"
#include "UI/Components/lists/MoveOffsets.h"

#include <algorithm>

int PlaylistEditList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant PlaylistEditList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = rows_.at(index.row());
    switch (role) {
    case TitleRole:
        return r.title;
    case SubtitleRole:
        return r.subtitle;
    case ThumbRole:
        return r.thumb;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaylistEditList::roleNames() const {
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {ThumbRole, "thumb"}};
}

void PlaylistEditList::setRows(QList<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    removed_.clear();
    endResetModel();
    emit countChanged();
}

QList<int> PlaylistEditList::order() const {
    QList<int> out;
    out.reserve(rows_.size());
    for (const Row &r : rows_)
        out << r.source;
    return out;
}

void PlaylistEditList::remove(const QList<int> &rows) {
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // A row passed twice is removed once; indexes out of range are dropped next.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    sorted.removeIf([this](int r) { return r < 0 || r >= count(); });
    if (sorted.isEmpty())
        return;
    // Recorded before anything is removed, while the indexes still point at the right rows, and in
    // row order whatever order the caller gave.
    for (const int r : std::as_const(sorted))
        removed_ << rows_.at(r).source;
    // Goes from the last row to the first, so a removal never shifts an index still to come: for
    // rows 1 and 3, 3 goes first.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        beginRemoveRows({}, *it, *it);
        rows_.removeAt(*it);
        endRemoveRows();
    }
    emit countChanged();
}

void PlaylistEditList::move(const QList<int> &offsets, int to) {
    if (offsets.size() == 1) {
        // One row: a single move signal, so a long list keeps its delegates.
        const int from = offsets.first();
        const int n = count();
        to = std::clamp(to, 0, n);
        // `to` is an insertion point counted before the move, so both the row's own index and the
        // next one leave it where it is, and beginMoveRows would refuse them.
        if (from < 0 || from >= n || to == from || to == from + 1)
            return;
        beginMoveRows({}, from, from, {}, to);
        // QList::move wants the final index: row 1 dropped at 4 ends at 3, while row 3 dropped at
        // 1 ends at 1.
        rows_.move(from, to > from ? to - 1 : to);
        endMoveRows();
        return;
    }
    // Several rows, or none, are rearranged on a copy and shown with one reset. The views see the
    // old list until the reset begins.
    QList<Row> next = rows_;
    moveOffsets(next, offsets, to);
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
}
