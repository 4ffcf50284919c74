/*
 * Shows an artist's albums sorted by year and plays the artist's songs through a task of its own.
 * Setting a different artist has the loader recheck its key, and request() then hands the sorted
 * albums to the base grid. Playing shares no state with that load: it fetches the songs itself and
 * reports a failure through the overlays.
 */
#include "UI/Library/ArtistPageModel.h"
#include "Core/Assign.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"

#include <algorithm>

QList<Album> ArtistPageModel::newestFirst(QList<Album> albums) {
    // The sort must be stable to keep equal years in order: A 1999, B without a year, C 2004, D
    // 1999 becomes C, A, D, B.
    std::stable_sort(albums.begin(), albums.end(),
                     [](const Album &a, const Album &b) { return a.year.value_or(0) > b.year.value_or(0); });
    return albums;
}

ArtistPageModel::ArtistPageModel(QObject *parent) : ArtistPageModel(LibraryDeps::fromApp(), parent) {}

ArtistPageModel::ArtistPageModel(LibraryDeps deps, QObject *parent)
    : AlbumGridModel(deps.facts, parent), calls_(std::move(deps.calls)),
      load_(new ListLoad([this] { return artist_.ratingKey; }, [this] { request(); }, this)) {
    setShowArtist(false);
    setColumns(2);
}

QVariant ArtistPageModel::route() const { return QVariant::fromValue(Route::artistPage(artist_)); }

void ArtistPageModel::setRoute(const QVariant &route) {
    if (!route.canConvert<Route>())
        return;
    const Route r = route.value<Route>();
    if (r.artist())
        setArtist(*r.artist());
}

void ArtistPageModel::setArtist(const Artist &artist) {
    // An equal artist stops here. The recheck has to follow the assignment, because the loader's
    // key is read from artist_.
    if (!assign(this, artist_, artist, &ArtistPageModel::artistChanged))
        return;
    load_->recheck();
}

void ArtistPageModel::setUi(Ui *ui) { assign(this, ui_, ui, &ArtistPageModel::uiChanged); }

QVariant ArtistPageModel::albumRoute(int row) const {
    if (row < 0 || row >= count())
        return {};
    return QVariant::fromValue(Route::albumPage(album(row)));
}

void ArtistPageModel::request() {
    auto albums =
        calls_.artistAlbums ? calls_.artistAlbums(artist_.ratingKey) : LibraryCalls::notSignedIn<QList<Album>>();
    // Sorted before it reaches the grid, so albumRoute() finds the tile's album by the same row.
    load_->run(std::move(albums), [this](QList<Album> list) { setAlbums(newestFirst(std::move(list))); });
}

void ArtistPageModel::playAll(bool shuffle) {
    // The key is copied now, so a later change of artist doesn't alter what plays. The returned
    // task is dropped; a QCoro task starts at once and runs on without its handle.
    playTask(calls_, ui_ ? QPointer<Overlays>(ui_->overlays()) : QPointer<Overlays>(), artist_.ratingKey, shuffle);
}

QCoro::Task<> ArtistPageModel::playTask(LibraryCalls calls, QPointer<Overlays> overlays, QString key, bool shuffle) {
    // Holds copies of the calls, not the page: it plays after the page is left.
    QList<Track> tracks;
    try {
        // The call is made inside the try, so an exception thrown before the await is caught as
        // well.
        auto pending = calls.artistTracks ? calls.artistTracks(key) : LibraryCalls::notSignedIn<QList<Track>>();
        tracks = co_await std::move(pending);
    } catch (...) {
        // The overlays may have gone during the await, hence the guarded pointer.
        if (overlays)
            overlays->hud(QStringLiteral("Couldn't load songs"), QStringLiteral("exclamationmark.triangle"));
        co_return;
    }
    // An artist without songs starts nothing and shows no message.
    if (!tracks.isEmpty() && calls.playTracks)
        calls.playTracks(tracks, 0, shuffle);
}
