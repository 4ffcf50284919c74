/*
 * Mirrors the stem playlists of a store as rows, sorted by a SortState and a seed. Store changes
 * and new seeds both end in refresh(), which builds the wanted list and compares it with rows_ to
 * choose between updating single rows and resetting the model. Without a store the list is empty;
 * without a sort it keeps the store's order.
 */
#include "UI/Playlists/StemPlaylistListModel.h"
#include "Playback/StemPlaylists.h"
#include "UI/Components/lists/SortState.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Playlists/StemPlaylistOrder.h"

StemPlaylistListModel::StemPlaylistListModel(StemPlaylists *store, SortState *sort, QObject *parent)
    : QAbstractListModel(parent), store_(store), sort_(sort) {
    if (store_)
        connect(store_, &StemPlaylists::listsChanged, this, &StemPlaylistListModel::refresh);
    // The store's signal tells only of later changes, so the first rows are fetched here.
    refresh();
}

int StemPlaylistListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant StemPlaylistListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const StemPlaylist &l = rows_.at(index.row());
    switch (role) {
    case TitleRole:
        return l.title;
    case CountTextRole:
        return MediaMenu::songCount(l.items.size());
    case ThumbRole:
        return l.thumb(store_ ? store_->artDirectory() : QString()).value_or(QString());
    case IdRole:
        return l.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> StemPlaylistListModel::roleNames() const {
    return {{TitleRole, "title"}, {CountTextRole, "countText"}, {ThumbRole, "thumb"}, {IdRole, "listId"}};
}

void StemPlaylistListModel::setSeed(qint64 seed) {
    // The same seed does nothing, so a caller who wants a new shuffle must pass a different one.
    if (seed == seed_)
        return;
    seed_ = seed;
    refresh();
}

QVariant StemPlaylistListModel::route(int row) const {
    if (row < 0 || row >= count())
        return {};
    return QVariant::fromValue(Route::stemPlaylistPage(rows_.at(row).id));
}

QString StemPlaylistListModel::listId(int row) const {
    return row >= 0 && row < count() ? rows_.at(row).id : QString();
}

void StemPlaylistListModel::refresh() {
    QList<StemPlaylist> next;
    if (store_)
        next = sort_ ? StemPlaylistOrder::sorted(store_->lists(), *sort_, seed_) : store_->lists();
    // Sizes are compared first, which keeps at(i) in range for both lists. Ids a, b, c becoming a,
    // c, b means a reset; b with a new title is only a dataChanged for row 1.
    bool samePlaces = next.size() == rows_.size();
    for (qsizetype i = 0; samePlaces && i < next.size(); ++i)
        samePlaces = next.at(i).id == rows_.at(i).id;
    if (samePlaces) {
        // A rename, a new cover or entry: only the rows that changed.
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (next.at(i) == rows_.at(i))
                continue;
            rows_[i] = next.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
        return;
    }
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
    // Emitted after every reset, also when only the order changed and the count is the same.
    emit countChanged();
}
