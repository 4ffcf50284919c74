/*
 * Turns typed text into one flat list of search rows. A moved key supersedes the running load and
 * restarts a single-shot timer; its timeout clears the rows and sends the search, and the answer
 * is kept in results_ and laid out by rebuild(). A row holds just its kind and an index, so
 * data(), play() and route() look the item up in results_ or in the two child models. That is why
 * each replacement of results_ is followed by a rebuild(), which refills the child models too.
 */
#include "UI/SearchRadioDownloads/SearchModel.h"
#include "Core/Assign.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/rows/AlbumGridModel.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/SearchRadioDownloads/FieldText.h"
#include "UI/SearchRadioDownloads/SongRoles.h"

SearchModel::SearchModel(QObject *parent) : SearchModel(SearchRadioDownloadsDeps::fromApp(), parent) {}

SearchModel::SearchModel(SearchRadioDownloadsDeps deps, QObject *parent)
    : QAbstractListModel(parent), calls_(std::move(deps.calls)),
      tracks_(new TrackListModel(deps.player, deps.facts, this)), albums_(new AlbumGridModel(deps.facts, this)) {
    tracks_->setShowArt(true);
    albums_->setShowArtist(true);
    // Has to agree with the two albums per row assumed by rebuild(), albumCells() and the
    // dataChanged mapping below.
    albums_->setColumns(2);
    wait_.setSingleShot(true);
    // A coarse timer may be off by about 5%, which is 14 ms of these 280.
    wait_.setTimerType(Qt::PreciseTimer);
    wait_.setInterval(waitMs);
    connect(&wait_, &QTimer::timeout, this, &SearchModel::request);
    // A song's live state (playing, stems, downloads) reaches only its row and the roles that changed.
    SongRoles::follow(tracks_, this, TitleRole, [this] { return firstTrackRow_; });
    connect(albums_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (firstPairRow_ < 0)
            return;
        // Two albums share a row, so the album index is halved: with firstPairRow_ at 5, a change
        // to album 3 refreshes row 6.
        emit dataChanged(index(firstPairRow_ + from.row() / 2), index(firstPairRow_ + to.row() / 2), {AlbumsRole});
    });
}

SearchModel::~SearchModel() = default;

int SearchModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> SearchModel::roleNames() const {
    return {{KindRole, "kind"},
            {ItemRole, "item"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {ThumbRole, "thumb"},
            {RatingKeyRole, "ratingKey"},
            {CurrentRole, "current"},
            {PlayingRole, "playing"},
            {StemTagRole, "stemTag"},
            {ProgressRole, "progress"},
            {DownloadedRole, "downloaded"},
            {AlbumsRole, "albums"},
            {CountRole, "count"},
            {SmartRole, "smart"}};
}

QVariant SearchModel::trackData(int item, int role) const {
    const int r = SongRoles::inner(role, TitleRole);
    if (r >= 0)
        return tracks_->data(tracks_->index(item), r);
    return {};
}

QVariant SearchModel::albumCells(int first) const {
    QVariantList cells;
    // The second bound leaves one cell in the last pair of an odd count: of 5 albums, the pair
    // starting at 4 holds album 4 alone.
    for (int i = first; i < first + 2 && i < albums_->count(); ++i) {
        const QModelIndex at = albums_->index(i);
        // The index in the whole album list, unlike the 0 or 1 within the pair that route() takes.
        cells << QVariantMap{{QStringLiteral("item"), i},
                             {QStringLiteral("title"), at.data(AlbumGridModel::TitleRole)},
                             {QStringLiteral("subtitle"), at.data(AlbumGridModel::SubtitleRole)},
                             {QStringLiteral("thumb"), at.data(AlbumGridModel::ThumbRole)},
                             {QStringLiteral("ratingKey"), at.data(AlbumGridModel::RatingKeyRole)},
                             {QStringLiteral("stemFlag"), at.data(AlbumGridModel::StemFlagRole)}};
    }
    return cells;
}

QVariant SearchModel::data(const QModelIndex &index, int role) const {
    // Rejects invalid, foreign and out-of-range indexes before rows_.at(), which requires a row in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = rows_.at(index.row());
    if (role == KindRole)
        return int(row.kind);
    if (role == ItemRole)
        return row.item;
    switch (row.kind) {
    case SectionKind:
    case NoResultsKind:
        return role == TitleRole ? QVariant(row.title) : QVariant();
    case ArtistKind: {
        const Artist &a = results_.artists.at(row.item);
        switch (role) {
        case TitleRole:
            return a.title;
        case ThumbRole:
            return a.thumb.value_or(QString());
        case RatingKeyRole:
            return a.ratingKey;
        default:
            return {};
        }
    }
    case AlbumPairKind:
        return role == AlbumsRole ? albumCells(row.item) : QVariant();
    case TrackKind:
        return trackData(row.item, role);
    case PlaylistKind: {
        const Playlist &p = results_.playlists.at(row.item);
        switch (role) {
        case TitleRole:
            return p.title;
        case ThumbRole:
            return p.thumb.value_or(QString());
        case RatingKeyRole:
            return p.ratingKey;
        case CountRole:
            return int(p.trackCount);
        case SmartRole:
            return p.smart;
        default:
            return {};
        }
    }
    }
    return {};
}

void SearchModel::setQuery(const QString &query) {
    if (!assign(this, query_, query, &SearchModel::queryChanged))
        return;
    const QString text = FieldText::trimmed(query);
    if (text == text_)
        return; // a space or tab at either end changes nothing
    // query_ keeps the text as typed, while text_ is what gets searched; it is set before
    // keyChanged so that a listener reads the new value.
    text_ = text;
    emit keyChanged();
    keyMoved();
}

void SearchModel::start() {
    load_.supersede();
    keyMoved();
}

void SearchModel::retry() {
    // The count is part of key(), so the same text gets a new key: "abba|0" becomes "abba|1".
    ++retry_;
    emit keyChanged();
    keyMoved();
}

void SearchModel::keyMoved() {
    // Whatever runs belongs to an older key now: its answer and its failure are dropped.
    load_.supersede();
    // Counts user-perceived characters, not UTF-16 units: a single emoji has a size() of 2 but is
    // still too short to search.
    if (FieldText::graphemes(text_) < 2) {
        // Without this, typing "ab" and deleting the "b" within the wait would still send a
        // search, now for "a".
        wait_.stop();
        results_ = {};
        setState(Idle);
        rebuild(false);
        return;
    }
    // Restarts a wait already running, so a burst of keystrokes sends one search, 280 ms after the
    // last. Until then the earlier rows and state stay in place.
    wait_.start();
}

void SearchModel::request() {
    setState(Loading);
    results_ = {};
    rebuild(false);
    // With no search function set, the notSignedIn task goes through the same load, so its outcome
    // reaches the same two handlers.
    QCoro::Task<SearchResults> answer =
        calls_.search ? calls_.search(text_) : LibraryCalls::notSignedIn<SearchResults>();
    // The rows were cleared above, so a failure only has to set the state and message.
    load_.run(
        this, std::move(answer), [this](SearchResults r) { land(std::move(r)); },
        [this](const QString &message) { setState(Failed, message); });
}

void SearchModel::land(SearchResults results) {
    results_ = std::move(results);
    // Rows come before the state, so whoever reacts to Ok finds them in place.
    rebuild(true);
    setState(Ok);
}

void SearchModel::setState(State state, const QString &error) {
    // The error defaults to empty, so leaving Failed also clears its message.
    if (state_ == state && error_ == error)
        return;
    state_ = state;
    error_ = error;
    emit stateChanged();
}

// The flag tells an empty answer, which gets the "Nothing matches" row, from no answer yet, which
// gets no rows at all.
void SearchModel::rebuild(bool answered) {
    beginResetModel();
    rows_.clear();
    // Reset before the child models are refilled, so an album change signalled meanwhile is
    // dropped instead of being mapped to an old row.
    firstTrackRow_ = firstPairRow_ = -1;
    const SearchResults &r = results_;
    QList<TrackListModel::Entry> entries;
    entries.reserve(r.tracks.size());
    for (const Track &t : r.tracks)
        entries.append({t, std::nullopt, t.artist + QStringLiteral(" \u2014 ") + t.album});
    tracks_->setEntries(entries);
    albums_->setAlbums(r.albums);
    if (answered) {
        if (r.artists.isEmpty() && r.albums.isEmpty() && r.tracks.isEmpty() && r.playlists.isEmpty())
            rows_.append(
                {NoResultsKind, 0, QStringLiteral("Nothing matches \u201C") + text_ + QStringLiteral("\u201D.")});
        if (!r.artists.isEmpty()) {
            rows_.append({SectionKind, 0, QStringLiteral("Artists")});
            for (int i = 0; i < r.artists.size(); ++i)
                rows_.append({ArtistKind, i, {}});
        }
        if (!r.albums.isEmpty()) {
            rows_.append({SectionKind, 0, QStringLiteral("Albums")});
            // Taken after the title is appended, so it is the first pair's row. With 3 artists and
            // 5 albums, the artists fill rows 1 to 3, the Albums title is row 4, the pairs are
            // rows 5 to 7 with items 0, 2 and 4, and the first song is row 9.
            firstPairRow_ = int(rows_.size());
            for (int i = 0; i < r.albums.size(); i += 2)
                rows_.append({AlbumPairKind, i, {}});
        }
        if (!r.tracks.isEmpty()) {
            rows_.append({SectionKind, 0, QStringLiteral("Songs")});
            firstTrackRow_ = int(rows_.size());
            for (int i = 0; i < r.tracks.size(); ++i)
                rows_.append({TrackKind, i, {}});
        }
        if (!r.playlists.isEmpty()) {
            rows_.append({SectionKind, 0, QStringLiteral("Playlists")});
            for (int i = 0; i < r.playlists.size(); ++i)
                rows_.append({PlaylistKind, i, {}});
        }
    }
    endResetModel();
}

void SearchModel::play(int row) {
    if (row < 0 || row >= rows_.size() || rows_.at(row).kind != TrackKind || !calls_.playTracks)
        return;
    // The item is the song's place in results_.tracks: with songs starting at row 9, row 11 starts
    // playback at index 2.
    calls_.playTracks(results_.tracks, rows_.at(row).item, false);
}

QVariant SearchModel::route(int row, int album) const {
    if (row < 0 || row >= rows_.size())
        return {};
    const Row &r = rows_.at(row);
    switch (r.kind) {
    case ArtistKind:
        return QVariant::fromValue(Route::artistPage(results_.artists.at(r.item)));
    case AlbumPairKind: {
        const int i = r.item + album;
        // Checks the end as well, since a last pair may be half full: with 5 albums, item 4 and
        // album 1 give 5, which has no page.
        if (album < 0 || album > 1 || i >= results_.albums.size())
            return {};
        return QVariant::fromValue(Route::albumPage(results_.albums.at(i)));
    }
    case PlaylistKind:
        return QVariant::fromValue(Route::playlistPage(results_.playlists.at(r.item)));
    // Songs, section titles and the no-results row lead to no page.
    default:
        return {};
    }
}
