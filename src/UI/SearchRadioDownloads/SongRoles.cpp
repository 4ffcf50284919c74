/*
 * One table of TrackListModel roles serves both directions: inner() indexes it by an outer role's
 * distance from the title role, and follow() searches it to rename changed roles before announcing
 * the change on the outer list.
 */
#include "UI/SearchRadioDownloads/SongRoles.h"
#include "UI/Components/rows/TrackListModel.h"

namespace {
constexpr int kInner[SongRoles::count] = {
    TrackListModel::TitleRole,     TrackListModel::SubtitleRole, TrackListModel::ThumbRole,
    TrackListModel::RatingKeyRole, TrackListModel::CurrentRole,  TrackListModel::PlayingRole,
    TrackListModel::StemTagRole,   TrackListModel::ProgressRole, TrackListModel::DownloadedRole,
};
} // namespace

// With titleRole 300, outer role 303 is offset 3 and gives RatingKeyRole, while 309 is offset 9
// and gives -1.
int SongRoles::inner(int outerRole, int titleRole) {
    const int at = outerRole - titleRole;
    return at >= 0 && at < count ? kInner[at] : -1;
}

void SongRoles::follow(TrackListModel *songs, QAbstractItemModel *outer, int titleRole, std::function<int()> firstRow) {
    QObject::connect(songs, &QAbstractItemModel::dataChanged, outer,
                     [outer, titleRole, firstRow = std::move(firstRow)](const QModelIndex &from, const QModelIndex &to,
                                                                        const QList<int> &roles) {
                         const int first = firstRow();
                         if (first < 0)
                             return;
                         QList<int> mine;
                         for (int r : roles)
                             for (int i = 0; i < count; ++i)
                                 if (kInner[i] == r)
                                     mine << titleRole + i;
                         // An empty role list means that everything changed and is passed on
                         // empty. A list naming no song role must stop here, or its empty
                         // translation would read as everything changed.
                         if (!roles.isEmpty() && mine.isEmpty())
                             return;
                         emit outer->dataChanged(outer->index(first + from.row(), 0), outer->index(first + to.row(), 0),
                                                 mine);
                     });
}
