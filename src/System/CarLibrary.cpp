/*
 * Turns row ids into lists for the car display, and playable picks or search terms into track
 * queues. children() asks whether home is reachable, then uses the id's kind to choose a method
 * that builds rows from the server or from finished downloads. A song row's id names both the
 * track and its container; resolve() parses it and asks tracksOf() for that container again, so
 * the list shown and the queue played have one source. tracksOf() keeps recent results in a small
 * cache, separately for home and away. Server errors mostly pass through to the caller, except
 * where a partial list is still useful.
 */
#include "System/CarLibrary.h"

#include "Core/AppError.h"
#include "Core/NotSignedIn.h"
#include "Core/Uptime.h"
#include "Downloads/Downloads.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"
#include "Plex/Playlist.h"
#include "Plex/PlexClient.h"
#include "Plex/SearchResults.h"
#include "Stems/StemServer.h"
#include "System/CarIds.h"
#include "System/CarTree.h"
#include "System/HomeReach.h"

#include <QSet>
#include <algorithm>

namespace {

const QString tabPlaylists = QStringLiteral("tab:playlists");
const QString tabAlbums = QStringLiteral("tab:albums");
const QString tabArtists = QStringLiteral("tab:artists");
const QString tabDownloads = QStringLiteral("tab:downloads");
const QString titleSort = QStringLiteral("titleSort");

// A missing reference and an empty one are treated alike: both give the letter tile made from the
// name.
CarItem::Art thumbOr(const std::optional<QString> &thumb, const QString &name) {
    if (thumb && !thumb->isEmpty())
        return CarItem::Art::thumb(*thumb);
    return CarItem::Art::letter(CarTree::letterOf(name));
}

CarItem shuffleRow(const QString &container, const QString &title) {
    CarItem row;
    row.id = CarIds::shuffle(container);
    row.title = title;
    row.art = CarItem::Art::shuffleImage();
    row.playable = true;
    return row;
}

// The id, such as "albums:B", comes back to children(), which filters the full list by that
// letter. The kind must therefore be one that children() answers, and the letter must be in the
// form letterOf() returns.
CarItem bucketRow(const QString &kind, const QString &letter, qint64 n, const QString &one,
                  const std::optional<QString> &group) {
    CarItem row;
    row.id = kind + u':' + letter;
    row.title = letter;
    row.subtitle = CarLibrary::count(n, one);
    row.art = CarItem::Art::letter(letter);
    row.group = group;
    return row;
}

template <typename T, typename Key>
void sortByLower(QList<T> &items, Key key) {
    // Stable, so names that differ only in case keep the order they came in. For downloads that is
    // the fixed order of downloadedTracks(), and rows don't swap places between visits.
    std::stable_sort(items.begin(), items.end(),
                     [&](const T &a, const T &b) { return key(a).toLower() < key(b).toLower(); });
}

} // namespace

// An empty clock falls back to uptimeNanos. Cache ages in tracksOf() are differences of this
// clock, so a replacement has to count in nanoseconds as well.
CarLibrary::CarLibrary(PlexClient *plex, Reach reach, Downloads *downloads, StemServer *stems, PlaybackManager *pm,
                       StemPlaylists *lists, Clock clock, QObject *parent)
    : QObject(parent), plex_(plex), reach_(std::move(reach)), downloads_(downloads), stems_(stems), pm_(pm),
      lists_(lists), clock_(clock ? std::move(clock) : Clock(uptimeNanos)) {}

// The returned function holds the bare pointer, so the HomeReach has to outlive the library that
// uses it.
CarLibrary::Reach CarLibrary::reachOf(HomeReach *reach) {
    return [reach]() -> QCoro::Task<bool> { return reach->reachable(); };
}

bool CarLibrary::playableOffline(const Track &track) const {
    // When offline_ is set it decides alone and the playback manager is not asked.
    return offline_ ? offline_(track) : pm_->playableOffline(track);
}

// Goes from the special case to the general one: a missing sign-in gets its own instruction, an
// AppError shows its message after the prefix, and anything else shows what() read as UTF-8.
QString CarLibrary::failureText(const std::exception &e) {
    if (dynamic_cast<const NotSignedIn *>(&e))
        return QStringLiteral("Sign in to Plex on your phone");
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return QStringLiteral("Couldn't load that: ") + app->message();
    return QStringLiteral("Couldn't load that: ") + QString::fromUtf8(e.what());
}

// Adds a plain "s" for every number but 1, so 0 gives "0 songs" and 1 gives "1 song". The noun
// passed in must form its plural that way.
QString CarLibrary::count(qint64 n, const QString &one) {
    return QString::number(n) + u' ' + (n == 1 ? one : one + u's');
}

QCoro::Task<QList<CarLibrary::Tab>> CarLibrary::tabs() {
    const bool home = co_await reach_();
    QList<Tab> out{{tabPlaylists, QStringLiteral("Playlists")},
                   {tabAlbums, QStringLiteral("Albums")},
                   {tabArtists, QStringLiteral("Artists")}};
    const Tab downloads{tabDownloads, QStringLiteral("Downloads")};
    // Away from home the downloads lead the tabs; at home they come last.
    if (home)
        out.append(downloads);
    else
        out.prepend(downloads);
    co_return out;
}

// No value means the id is unknown, while an empty list means a known place with nothing in it.
// Reachability is asked once here and handed down as `away`, but tracksOf() asks again for itself.
QCoro::Task<std::optional<QList<CarItem>>> CarLibrary::children(QString id) {
    const bool away = !(co_await reach_());
    if (id == tabDownloads)
        co_return downloadsMenu();
    if (id == tabPlaylists)
        co_return co_await playlists(away);
    if (id == tabAlbums)
        co_return co_await albumsTab(away);
    if (id == tabArtists)
        co_return co_await artistsTab(away);
    // Tab ids contain a ":" too, so they are compared whole before the split. A tab id not matched
    // above ends as unknown, since no branch below takes the kind "tab".
    const auto parts = CarIds::split(id);
    if (!parts)
        co_return std::nullopt;
    const auto &[kind, key] = *parts;
    if (kind == u"dl")
        co_return co_await downloadsView(key);
    // The whole id is passed on, not just the key, because it serves as the container in each
    // song's pick and in the cache key. Albums show neither the artist nor a shuffle row.
    if (kind == u"dlalbum" || kind == u"album")
        co_return co_await containerSongs(id, false, false);
    if (kind == u"dlartist")
        co_return co_await containerSongs(id, false, true);
    if (kind == u"playlist" || kind == u"stemplaylist")
        co_return co_await containerSongs(id, true, true);
    if (kind == u"artist")
        co_return co_await artistPage(key, away);
    if (kind == u"albums") {
        const QList<Album> albums = co_await albumsFor(away);
        QList<CarItem> rows;
        // The letter is worked out again for each album in the full list, so "albums:B" keeps the
        // titles whose letterOf() is B. Artists below are matched on the sort title instead, the
        // field their buckets are made from.
        for (const Album &a : albums)
            if (CarTree::letterOf(a.title) == key)
                rows << albumRow(a, std::nullopt);
        co_return rows;
    }
    if (kind == u"artists") {
        const QList<Artist> artists = co_await artistsFor(away);
        QList<CarItem> rows;
        for (const Artist &a : artists)
            if (CarTree::letterOf(a.sortTitle) == key)
                rows << artistRow(a, std::nullopt);
        co_return rows;
    }
    if (kind == u"search")
        co_return co_await searchItems(key);
    co_return std::nullopt;
}

QCoro::Task<QList<CarItem>> CarLibrary::containerSongs(QString id, bool showArtist, bool shuffleEntry) {
    const QList<Track> songs = co_await tracksOf(id);
    QList<CarItem> rows;
    // A single song gets no shuffle row, and an empty container gives no rows at all.
    if (shuffleEntry && songs.size() >= 2)
        rows << shuffleRow(id, QStringLiteral("Shuffle all"));
    for (const Track &t : songs)
        rows << songItem(id, t, showArtist, std::nullopt);
    co_return rows;
}

CarItem CarLibrary::songItem(const QString &container, const Track &track, bool showArtist,
                             const std::optional<QString> &group) const {
    std::optional<QString> mark;
    const auto index = stems_ ? stems_->index() : nullptr;
    // Marks appear only when the stem index exists and has entries. Without a stem server, or with
    // an empty index, every subtitle stays free of them; otherwise a track lacking stems shows its
    // state, with "No stems" for any state but the two tested.
    if (index && !index->entries().isEmpty() && !pm_->hasStems(track)) {
        const auto state = stems_->state(track);
        if (state == StemState::stemming)
            mark = QStringLiteral("Stemming");
        else if (state == StemState::queued)
            mark = QStringLiteral("Queued for stems");
        else
            mark = QStringLiteral("No stems");
    }
    QStringList detail;
    if (mark)
        detail << *mark;
    if (showArtist)
        detail << track.artist;
    CarItem row;
    row.id = CarIds::play(track.ratingKey, container);
    row.title = track.title;
    // With a mark and the artist the subtitle reads like "No stems · Artist". With neither it
    // stays unset rather than becoming an empty string.
    if (!detail.isEmpty())
        row.subtitle = detail.join(QStringLiteral(" \u00B7 "));
    // The fallback letter comes from the album, not the song title, so the songs of an album
    // without a thumb share one tile.
    row.art = thumbOr(track.thumb, track.album);
    row.playable = true;
    row.group = group;
    row.downloaded = playableOffline(track);
    row.trackKey = track.ratingKey;
    return row;
}

CarItem CarLibrary::albumRow(const Album &album, const std::optional<QString> &group) {
    CarItem row;
    row.id = QStringLiteral("album:") + album.ratingKey;
    row.title = album.title;
    row.subtitle = album.artist;
    row.art = thumbOr(album.thumb, album.title);
    row.group = group;
    return row;
}

CarItem CarLibrary::artistRow(const Artist &artist, const std::optional<QString> &group) {
    CarItem row;
    row.id = QStringLiteral("artist:") + artist.ratingKey;
    row.title = artist.title;
    // The letter follows the sort title, as the buckets in artistsTab() do, so an artist's tile
    // agrees with the letter it is filed under.
    row.art = thumbOr(artist.thumb, artist.sortTitle);
    row.group = group;
    return row;
}

CarItem CarLibrary::playlistRow(const Playlist &playlist, const std::optional<QString> &group) {
    CarItem row;
    row.id = QStringLiteral("playlist:") + playlist.ratingKey;
    row.title = playlist.title;
    row.subtitle = count(playlist.trackCount, QStringLiteral("song"));
    row.art = thumbOr(playlist.thumb, playlist.title);
    row.group = group;
    return row;
}

// Every downloaded list starts here. Unfinished records are left out, and without a download store
// the result is empty.
QList<Track> CarLibrary::downloadedTracks() const {
    QList<Track> out;
    if (!downloads_)
        return out;
    for (const DownloadRecord &r : downloads_->records())
        if (r.done)
            out << r.track;
    // The records are a hash: settle ties by key first so equal songs come in one order every time.
    std::sort(out.begin(), out.end(), [](const Track &a, const Track &b) { return a.ratingKey < b.ratingKey; });
    // Orders by artist, album, disc and index, ignoring case in the names. Being stable, it leaves
    // full ties in the key order set above. A missing disc or index counts as 0 and so comes
    // before disc 1 or track 1.
    std::stable_sort(out.begin(), out.end(), [](const Track &a, const Track &b) {
        const QString aa = a.artist.toLower(), ba = b.artist.toLower();
        if (aa != ba)
            return aa < ba;
        const QString al = a.album.toLower(), bl = b.album.toLower();
        if (al != bl)
            return al < bl;
        if (a.disc.value_or(0) != b.disc.value_or(0))
            return a.disc.value_or(0) < b.disc.value_or(0);
        return a.index.value_or(0) < b.index.value_or(0);
    });
    return out;
}

// Rebuilds albums from their tracks. The first track seen with an album key supplies the artist,
// year and thumb, so the input order decides those as well as the order of the result. Tracks
// without an album key belong to no album here.
QList<Album> CarLibrary::albumsOf(const QList<Track> &tracks) {
    QList<Album> out;
    QSet<QString> seen;
    for (const Track &t : tracks) {
        if (!t.albumKey || seen.contains(*t.albumKey))
            continue;
        seen.insert(*t.albumKey);
        Album a;
        a.ratingKey = *t.albumKey;
        a.title = t.album;
        a.artist = t.artist;
        a.artistKey = t.artistKey;
        a.year = t.year;
        a.thumb = t.thumb;
        out << a;
    }
    return out;
}

QCoro::Task<QList<Album>> CarLibrary::albumsFor(bool away) {
    if (!away)
        co_return co_await plex_->albums(titleSort);
    // Away, only albums with a finished download exist. They arrive grouped by artist and need
    // sorting by title, which the server is asked to do in the other branch.
    QList<Album> albums = albumsOf(downloadedTracks());
    sortByLower(albums, [](const Album &a) { return a.title; });
    co_return albums;
}

QCoro::Task<QList<Artist>> CarLibrary::artistsFor(bool away) {
    if (!away)
        co_return co_await plex_->artists(titleSort);
    QList<Artist> artists;
    QSet<QString> seen;
    for (const Track &t : downloadedTracks()) {
        if (!t.artistKey || seen.contains(*t.artistKey))
            continue;
        seen.insert(*t.artistKey);
        Artist a;
        a.ratingKey = *t.artistKey;
        a.title = t.artist;
        // Tracks carry no separate sort name, so the artist's name stands in for it. No thumb is
        // set either, and these rows get letter tiles.
        a.sortTitle = t.artist;
        artists << a;
    }
    sortByLower(artists, [](const Artist &a) { return a.sortTitle; });
    co_return artists;
}

QCoro::Task<QList<CarItem>> CarLibrary::artistPage(QString key, bool away) {
    QList<Album> albums;
    if (!away) {
        albums = co_await plex_->artistAlbums(key);
    } else {
        QList<Track> mine;
        for (const Track &t : downloadedTracks())
            if (t.artistKey == key)
                mine << t;
        albums = albumsOf(mine);
    }
    const QString container = QStringLiteral("artist:") + key;
    // The shuffle row is offered only if the artist has songs to play now. Away, tracksOf() also
    // drops tracks that can't play offline, so albums may be listed with no shuffle row above
    // them.
    bool anySong = false;
    try {
        anySong = !(co_await tracksOf(container)).isEmpty();
    } catch (const std::exception &) {
        // The page still lists the albums.
    }
    QList<CarItem> rows;
    if (anySong)
        rows << shuffleRow(container, QStringLiteral("Shuffle artist"));
    for (const Album &a : albums)
        rows << albumRow(a, std::nullopt);
    co_return rows;
}

// With a null `onlyWith` every non-empty list is shown. Otherwise a list needs at least one track
// whose key is in the set, and the count in its subtitle still covers the whole list.
QList<CarItem> CarLibrary::stemPlaylistRows(const QSet<QString> *onlyWith) const {
    QList<CarItem> rows;
    if (!lists_)
        return rows;
    for (const StemPlaylist &list : lists_->lists()) {
        if (list.items.isEmpty())
            continue;
        if (onlyWith) {
            const QList<Track> tracks = list.tracks();
            if (std::none_of(tracks.begin(), tracks.end(),
                             [&](const Track &t) { return onlyWith->contains(t.ratingKey); }))
                continue;
        }
        CarItem row;
        row.id = QStringLiteral("stemplaylist:") + list.id;
        row.title = list.title;
        row.subtitle = count(list.items.size(), QStringLiteral("song"));
        row.art = thumbOr(list.thumb(lists_->artDirectory()), list.title);
        row.group = QStringLiteral("Stem Playlists");
        rows << row;
    }
    return rows;
}

QCoro::Task<QList<CarItem>> CarLibrary::playlists(bool away) {
    const QList<Playlist> fetched = co_await plex_->playlists(titleSort);
    QList<Playlist> kept;
    for (const Playlist &p : fetched) {
        // Away, each playlist is kept only if tracksOf() leaves at least one song that plays
        // offline. The playlists are loaded one after another, and those results go into the track
        // cache.
        if (!away) {
            kept << p;
            continue;
        }
        try {
            if (!(co_await tracksOf(QStringLiteral("playlist:") + p.ratingKey)).isEmpty())
                kept << p;
        } catch (const std::exception &) {
            // Not playable away: left out.
        }
    }
    QList<CarItem> rows = stemPlaylistRows(nullptr);
    // The header is needed only to set these rows apart from stem playlists above them. When there
    // are none, the server playlists stand without a section.
    const std::optional<QString> group =
        rows.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("Plex Playlists"));
    for (const Playlist &p : kept)
        rows << playlistRow(p, group);
    co_return rows;
}

QCoro::Task<QList<CarItem>> CarLibrary::albumsTab(bool away) {
    const QList<Album> albums = co_await albumsFor(away);
    QList<CarItem> rows;
    // Away the list stays flat whatever its size. At home it is still flat at exactly bucketAbove
    // albums and turns into letters from one more.
    if (away || albums.size() <= bucketAbove) {
        for (const Album &a : albums)
            rows << albumRow(a, std::nullopt);
        co_return rows;
    }
    QList<Album> recent;
    try {
        // Asked for only once the letters are in use, and its failure must not cost the listener
        // the whole tab.
        recent = co_await plex_->recentlyAdded(recentCount);
    } catch (const std::exception &) {
        // Only the letters then.
    }
    for (const Album &a : recent)
        rows << albumRow(a, QStringLiteral("Recently added"));
    // Recent albums are not taken out of the letters, so one can be reached both ways and the
    // counts cover the full library.
    for (const auto &[letter, items] : CarTree::buckets(albums, [](const Album &a) { return a.title; }))
        rows << bucketRow(QStringLiteral("albums"), letter, items.size(), QStringLiteral("album"),
                          QStringLiteral("All albums"));
    co_return rows;
}

QCoro::Task<QList<CarItem>> CarLibrary::artistsTab(bool away) {
    const QList<Artist> artists = co_await artistsFor(away);
    QList<CarItem> rows;
    // Unlike albums, artists are bucketed away from home too once there are more than bucketAbove.
    if (artists.size() > bucketAbove) {
        for (const auto &[letter, items] : CarTree::buckets(artists, [](const Artist &a) { return a.sortTitle; }))
            rows << bucketRow(QStringLiteral("artists"), letter, items.size(), QStringLiteral("artist"), std::nullopt);
        co_return rows;
    }
    for (const Artist &a : artists)
        rows << artistRow(a, std::nullopt);
    co_return rows;
}

QList<CarItem> CarLibrary::downloadsMenu() const {
    const QList<Track> songs = downloadedTracks();
    // With no finished download there is no menu at all, rather than four entries leading to empty
    // lists.
    if (songs.isEmpty())
        return {};
    // Counts distinct keys, as artistsFor(true) does, so the number in the subtitle equals the
    // rows behind "dl:artists". The album count comes from albumsOf() for the same agreement with
    // its view.
    QSet<QString> artists;
    for (const Track &t : songs)
        if (t.artistKey)
            artists.insert(*t.artistKey);
    auto row = [](QString id, QString title, std::optional<QString> subtitle, QString letter) {
        CarItem r;
        r.id = std::move(id);
        r.title = std::move(title);
        r.subtitle = std::move(subtitle);
        r.art = CarItem::Art::letter(std::move(letter));
        return r;
    };
    return {row(QStringLiteral("dl:playlists"), QStringLiteral("Playlists"), std::nullopt, QStringLiteral("P")),
            row(QStringLiteral("dl:albums"), QStringLiteral("Albums"),
                count(albumsOf(songs).size(), QStringLiteral("album")), QStringLiteral("A")),
            row(QStringLiteral("dl:artists"), QStringLiteral("Artists"),
                count(artists.size(), QStringLiteral("artist")), QStringLiteral("A")),
            row(QStringLiteral("dl:songs"), QStringLiteral("Songs"), count(songs.size(), QStringLiteral("song")),
                QStringLiteral("S"))};
}

// `name` is the part after "dl:" in the menu's ids, so the names tested here and those in
// downloadsMenu() have to change together. An unknown one gives no value.
QCoro::Task<std::optional<QList<CarItem>>> CarLibrary::downloadsView(QString name) {
    if (name == u"playlists")
        co_return co_await downloadedPlaylists();
    if (name == u"albums") {
        QList<Album> albums = albumsOf(downloadedTracks());
        sortByLower(albums, [](const Album &a) { return a.title; });
        QList<CarItem> rows;
        for (const Album &a : albums) {
            CarItem row = albumRow(a, std::nullopt);
            // Replaces the "album:" id so that opening the row lists only downloaded songs, even
            // at home. The "dlartist:" ids below do the same for artists.
            row.id = QStringLiteral("dlalbum:") + a.ratingKey;
            rows << row;
        }
        co_return rows;
    }
    if (name == u"artists") {
        const QList<Artist> artists = co_await artistsFor(true);
        QList<CarItem> rows;
        for (const Artist &a : artists) {
            CarItem row;
            row.id = QStringLiteral("dlartist:") + a.ratingKey;
            row.title = a.title;
            row.art = CarItem::Art::letter(CarTree::letterOf(a.title));
            rows << row;
        }
        co_return rows;
    }
    if (name == u"songs") {
        // Going through tracksOf() with the tab id as container makes picks such as
        // "play|42|tab:downloads" resolve to this same list. Away it may be shorter than the
        // menu's count, because tracks that can't play offline are dropped.
        const QList<Track> songs = co_await tracksOf(tabDownloads);
        QList<CarItem> rows;
        if (songs.size() >= 2)
            rows << shuffleRow(tabDownloads, QStringLiteral("Shuffle all"));
        for (const Track &t : songs)
            rows << songItem(tabDownloads, t, true, std::nullopt);
        co_return rows;
    }
    co_return std::nullopt;
}

QCoro::Task<QList<CarItem>> CarLibrary::downloadedPlaylists() {
    QSet<QString> keys;
    for (const Track &t : downloadedTracks())
        keys.insert(t.ratingKey);
    QList<CarItem> rows = stemPlaylistRows(&keys);
    QList<Playlist> server;
    try {
        server = co_await plex_->playlists(titleSort);
    } catch (const std::exception &) {
        // The stem playlists need no server, so they are still shown when it fails.
        co_return rows;
    }
    for (const Playlist &p : server) {
        QList<Track> songs;
        try {
            // Asks the server directly instead of tracksOf(), so this result is neither filtered
            // nor cached. One downloaded song is enough to list the playlist, and a playlist that
            // fails to load is passed over.
            songs = co_await plex_->playlistTracks(p.ratingKey);
        } catch (const std::exception &) {
            continue;
        }
        if (std::any_of(songs.begin(), songs.end(), [&](const Track &t) { return keys.contains(t.ratingKey); }))
            rows << playlistRow(p, QStringLiteral("Plex Playlists"));
    }
    co_return rows;
}

// The one way to a container's songs for both lists and playback. A call made within keepNanos of
// the last one gets the same songs in the same order, which keeps a tapped row and its queue in
// step.
QCoro::Task<QList<Track>> CarLibrary::tracksOf(QString container) {
    const qint64 now = clock_();
    const bool away = !(co_await reach_());
    // The same container can hold different songs home and away, so each state has its own entry:
    // album:7 is kept as "false|album:7" at home and "true|album:7" away.
    const QString key = (away ? QStringLiteral("true|") : QStringLiteral("false|")) + container;
    // An empty result is stored but never served, so a container that had nothing is tried again
    // on the next call. The lookup comes after the await, and no other coroutine can change the
    // cache while the iterator is in use.
    if (auto it = trackCache_.constFind(key);
        it != trackCache_.cend() && now - it->at < keepNanos && !it->tracks.isEmpty())
        co_return it->tracks;
    QList<Track> songs = co_await compute(container, away);
    // Applies to every kind of container, including those whose track list came from the server.
    if (away)
        songs.removeIf([this](const Track &t) { return !playableOffline(t); });
    // `now` was read before the awaits, so the age counts from the start of the request and a slow
    // load shortens the time it is kept.
    trackCache_.insert(key, Cached{now, songs});
    // Taking the key out first means that refreshing a kept list evicts no other. Beyond keptLists
    // the entry stored longest ago goes; reading an entry doesn't move it back in line.
    order_.removeAll(key);
    if (order_.size() >= keptLists)
        trackCache_.remove(order_.takeFirst());
    order_.append(key);
    co_return songs;
}

// Gives the raw songs of a container, before tracksOf() filters them. `away` changes the source
// only for artists and searches; playlists and albums ask plex_ either way. An unknown container
// gives an empty list, not an error.
QCoro::Task<QList<Track>> CarLibrary::compute(QString container, bool away) {
    if (container == tabDownloads)
        co_return downloadedTracks();
    const auto parts = CarIds::split(container);
    if (!parts)
        co_return QList<Track>{};
    const auto &[kind, key] = *parts;
    auto downloadedWhere = [this](auto keep) {
        QList<Track> out;
        for (const Track &t : downloadedTracks())
            if (keep(t))
                out << t;
        return out;
    };
    if (kind == u"playlist")
        co_return co_await plex_->playlistTracks(key);
    if (kind == u"stemplaylist") {
        // A list removed since its row was made, or no list store, counts as empty.
        const auto list = lists_ ? lists_->list(key) : std::nullopt;
        co_return list ? list->tracks() : QList<Track>{};
    }
    if (kind == u"album")
        co_return co_await plex_->albumTracks(key);
    if (kind == u"dlalbum")
        co_return downloadedWhere([&](const Track &t) { return t.albumKey == key; });
    if (kind == u"dlartist")
        co_return downloadedWhere([&](const Track &t) { return t.artistKey == key; });
    if (kind == u"artist") {
        if (away)
            co_return downloadedWhere([&](const Track &t) { return t.artistKey == key; });
        co_return co_await plex_->artistTracks(key);
    }
    if (kind == u"search") {
        if (away)
            co_return offlineSearch(key);
        const SearchResults results = co_await plex_->search(key);
        co_return results.tracks;
    }
    co_return QList<Track>{};
}

// No value means the id is not a pick or its container has no songs now. A failed load throws
// instead.
QCoro::Task<std::optional<Resolved>> CarLibrary::resolve(QString id) {
    const auto pick = CarIds::parsePick(id);
    if (!pick)
        co_return std::nullopt;
    const QList<Track> songs = co_await tracksOf(pick->container);
    if (songs.isEmpty())
        co_return std::nullopt;
    if (pick->kind == CarIds::Pick::Kind::shuffle)
        co_return Resolved{songs, 0, true};
    const auto it =
        std::find_if(songs.begin(), songs.end(), [&](const Track &t) { return t.ratingKey == pick->trackKey; });
    // The list may have changed since the row was drawn. If the tapped track is gone, playback
    // starts at the first song; if it is third, the start index is 2.
    co_return Resolved{songs, it == songs.end() ? 0 : int(it - songs.begin()), false};
}

bool CarLibrary::nameMatches(const QString &name, const QString &term) {
    const QString t = CarTree::norm(term);
    // A term with nothing left after norm() must match no name, or it would equal any name that
    // also comes out empty.
    if (t.isEmpty())
        return false;
    const QString n = CarTree::norm(name);
    if (n == t)
        return true;
    static const QString the = QStringLiteral("the ");
    auto bare = [](const QString &s) { return s.startsWith(the) ? s.mid(the.size()) : s; };
    // A leading "the " is dropped on both sides, so "the doors" and "doors" match either way
    // round. The space belongs to the prefix, which leaves a name like "theory" whole.
    return bare(n) == bare(t);
}

QCoro::Task<std::optional<Resolved>> CarLibrary::firstOf(QString container, bool shuffle) {
    const QList<Track> songs = co_await tracksOf(container);
    if (songs.isEmpty())
        co_return std::nullopt;
    co_return Resolved{songs, 0, shuffle};
}

QCoro::Task<std::optional<Resolved>> CarLibrary::resolveSearch(QString term) {
    // A blank term means "play something": the downloads, shuffled, whether or not home is
    // reachable.
    if (CarTree::trimBlanks(term).isEmpty()) {
        const QList<Track> songs = co_await tracksOf(tabDownloads);
        if (songs.isEmpty())
            co_return std::nullopt;
        co_return Resolved{songs, 0, true};
    }
    const bool home = co_await reach_();
    if (!home) {
        // Calls offlineSearch() directly, so these hits skip the cache and the offline filter of
        // tracksOf(). Title matches come first, which makes the best of them the starting song.
        const QList<Track> songs = offlineSearch(term);
        if (songs.isEmpty())
            co_return std::nullopt;
        co_return Resolved{songs, 0, false};
    }
    const SearchResults results = co_await plex_->search(term);
    // The first matching name of each kind; its failure or emptiness moves on to the next step.
    auto tryFirst = [this](QString container, bool shuffle) -> QCoro::Task<std::optional<Resolved>> {
        // The lambda is a coroutine that reads `this` from its closure, so `tryFirst` has to stay
        // alive until the task ends. Each call below is awaited in this scope, which ensures that.
        try {
            co_return co_await firstOf(container, shuffle);
        } catch (const std::exception &) {
            co_return std::nullopt;
        }
    };
    // Whole-name matches are tried as playlist, then artist, then album. A term naming both a
    // playlist and an artist plays the playlist, or the artist if the playlist is empty or fails.
    // The break stops after one match, so a second playlist of that name is not tried.
    for (const Playlist &p : results.playlists)
        if (nameMatches(p.title, term)) {
            auto found = co_await tryFirst(QStringLiteral("playlist:") + p.ratingKey, false);
            if (found)
                co_return found;
            break;
        }
    for (const Artist &a : results.artists)
        if (nameMatches(a.title, term)) {
            // Artists play shuffled, while playlists and albums start at their first song.
            auto found = co_await tryFirst(QStringLiteral("artist:") + a.ratingKey, true);
            if (found)
                co_return found;
            break;
        }
    for (const Album &a : results.albums)
        if (nameMatches(a.title, term)) {
            auto found = co_await tryFirst(QStringLiteral("album:") + a.ratingKey, false);
            if (found)
                co_return found;
            break;
        }
    // No named container gave songs, so the looser hits are used: tracks first, then the first
    // playlist, artist or album. From here a failure reaches the caller, and an empty container
    // ends the search instead of moving on.
    if (!results.tracks.isEmpty())
        co_return Resolved{results.tracks, 0, false};
    if (!results.playlists.isEmpty())
        co_return co_await firstOf(QStringLiteral("playlist:") + results.playlists.first().ratingKey, false);
    if (!results.artists.isEmpty())
        co_return co_await firstOf(QStringLiteral("artist:") + results.artists.first().ratingKey, true);
    if (!results.albums.isEmpty())
        co_return co_await firstOf(QStringLiteral("album:") + results.albums.first().ratingKey, false);
    co_return std::nullopt;
}

QCoro::Task<QList<CarItem>> CarLibrary::searchItems(QString text) {
    const QString container = QStringLiteral("search:") + text;
    const bool home = co_await reach_();
    QList<CarItem> rows;
    if (!home) {
        // Away only songs are offered, since the other kinds of result come from the server
        // search.
        const QList<Track> songs = co_await tracksOf(container);
        for (const Track &t : songs)
            rows << songItem(container, t, true, QStringLiteral("Downloaded songs"));
        co_return rows;
    }
    const SearchResults results = co_await plex_->search(text);
    // On a cache miss this searches the server a second time, but it stores the songs under the
    // container named in their picks. A tap soon afterwards then resolves to the list on screen.
    const QList<Track> songs = co_await tracksOf(container);
    for (const Track &t : songs)
        rows << songItem(container, t, true, QStringLiteral("Songs"));
    for (const Artist &a : results.artists)
        rows << artistRow(a, QStringLiteral("Artists"));
    for (const Album &a : results.albums)
        rows << albumRow(a, QStringLiteral("Albums"));
    for (const Playlist &p : results.playlists)
        rows << playlistRow(p, QStringLiteral("Playlists"));
    co_return rows;
}

// Each track lands in at most one group: a title match is not tested again on artist or album.
// Both groups keep the order of downloadedTracks(), and a term that norm() empties finds nothing
// instead of everything.
QList<Track> CarLibrary::offlineSearch(const QString &term) const {
    const QString n = CarTree::norm(term);
    if (n.isEmpty())
        return {};
    QList<Track> titleHits, otherHits;
    for (const Track &t : downloadedTracks()) {
        if (CarTree::norm(t.title).contains(n))
            titleHits << t;
        else if (CarTree::norm(t.artist).contains(n) || CarTree::norm(t.album).contains(n))
            otherHits << t;
    }
    return titleHits + otherHits;
}
