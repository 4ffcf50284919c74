/*
 * Presents albums as a flat list for a grid, with a subtitle chosen by rule and a stem flag looked
 * up in the library facts on each read. A new album list resets the model, while changed coverage
 * or subtitle settings only announce the affected role for all rows, so views keep their rows.
 */
#include "UI/Components/rows/AlbumGridModel.h"
#include "Core/Assign.h"
#include "UI/Components/marks/StemFlag.h"
#include "UI/Components/services/LibraryFacts.h"

#include <algorithm>

// Two columns give 16, 18, false; three give 10, 18, false; four give 10, 12, true. The first
// value changes above two columns, the others above three.
AlbumGridModel::Layout AlbumGridModel::layoutFor(int columns) {
    return Layout{columns > 2 ? 10 : 16, columns > 3 ? 12 : 18, columns > 3};
}

AlbumGridModel::AlbumGridModel(LibraryFacts *facts, QObject *parent) : QAbstractListModel(parent), facts_(facts) {
    if (facts_)
        connect(facts_, &LibraryFacts::coverageChanged, this, [this] { refreshAll(StemFlagRole); });
}

int AlbumGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(albums_.size()); }

QVariant AlbumGridModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Album &a = albums_.at(index.row());
    switch (role) {
    case TitleRole:
        return a.title;
    case SubtitleRole:
        return subtitleOf(a);
    case ThumbRole:
        return a.thumb.value_or(QString());
    case RatingKeyRole:
        return a.ratingKey;
    case StemFlagRole:
        // Without facts the flag is an empty text, so the model also works with a null pointer.
        return facts_ ? StemFlag::text(facts_->coverageReady(), facts_->albumCoverage(a.ratingKey)) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> AlbumGridModel::roleNames() const {
    return {{TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {ThumbRole, "thumb"},
            {RatingKeyRole, "ratingKey"},
            {StemFlagRole, "stemFlag"}};
}

// The custom function goes first, but may return nullopt to decline an album; then the artist if
// switched on, else the year, or nothing when it is unknown.
QString AlbumGridModel::subtitleOf(const Album &album) const {
    if (subtitle_)
        if (std::optional<QString> s = subtitle_(album))
            return *s;
    if (showArtist_)
        return album.artist;
    return album.year ? QString::number(*album.year) : QString();
}

void AlbumGridModel::setAlbums(QList<Album> albums) {
    beginResetModel();
    albums_ = std::move(albums);
    endResetModel();
    emit countChanged();
}

void AlbumGridModel::setSubtitle(Subtitle subtitle) {
    subtitle_ = std::move(subtitle);
    // Functions cannot be compared, so the subtitles refresh on every call.
    refreshAll(SubtitleRole);
}

void AlbumGridModel::setColumns(int columns) {
    // Clamped before the comparison, so 0 and negative values count as 1.
    columns = std::max(1, columns);
    assign(this, columns_, columns, &AlbumGridModel::columnsChanged);
}

void AlbumGridModel::setShowArtist(bool on) {
    if (!assign(this, showArtist_, on, &AlbumGridModel::showArtistChanged))
        return;
    refreshAll(SubtitleRole);
}

void AlbumGridModel::refreshAll(int role) {
    // An empty list has no first or last row to form a valid range.
    if (!albums_.isEmpty())
        emit dataChanged(index(0), index(int(albums_.size()) - 1), {role});
}
