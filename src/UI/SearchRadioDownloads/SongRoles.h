#pragma once
// Song rows inside a sectioned list: the roles a song row takes from a TrackListModel, numbered in the
// outer list from its title role on in this order (title, subtitle, thumb, rating key, current,
// playing, stem tag, progress, downloaded), and the songs' changes passed on to the outer rows.
// GUI thread.
#include <QAbstractItemModel>
#include <functional>

class TrackListModel;

namespace SongRoles {
constexpr int count = 9;
// The songs-list role behind an outer role, -1 when it is none of the song roles.
int inner(int outerRole, int titleRole);
// Follows the songs' changes: row r of the songs is row firstRow() + r outside (none when below 0),
// and only the roles that changed are named.
void follow(TrackListModel *songs, QAbstractItemModel *outer, int titleRole, std::function<int()> firstRow);
} // namespace SongRoles
