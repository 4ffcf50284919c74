/*
 * Combines the answers of several server clients into one library. A list call builds a closure
 * that queries one source and tags its keys with that server's id, hands it to pool, and then
 * sorts, shuffles or folds the joined list. A call about a single item goes the other way: routed
 * splits the tagged key into a client and its local key, and the answer is tagged again before it
 * leaves. Keys therefore stay local below this layer and tagged above it, which is what lets a
 * later call find its server.
 */
#include "Plex/PlexClient.h"

#include "Core/Http.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Plex/ListingPager.h"
#include "Plex/LocalArt.h"
#include "Plex/TaggedKey.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

// One server's albums by genre (see genreAlbums): the albums' own genres where the listing names any.
QCoro::Task<QList<Album>> filedByGenre(PlexClient::Source source, std::optional<QString> genre, GenreFiling filing) {
    // Both sides are brought to NFC, so an "é" stored as one code point equals an "e" followed by
    // a combining accent; letter case still counts. No genre means that every name matches.
    const std::optional<QString> wanted =
        genre ? std::optional<QString>(genre->normalized(QString::NormalizationForm_C)) : std::nullopt;
    const std::function<bool(const QString &)> wants = [wanted](const QString &name) {
        return !wanted || name.normalized(QString::NormalizationForm_C) == *wanted;
    };
    const QList<Album> all = co_await source->albums(QStringLiteral("titleSort"));
    QList<Album> out;
    bool named = false;
    for (const Album &a : all) {
        if (!a.genre || a.genre->isEmpty())
            continue;
        // Set before the filter runs: a server that names genres, but not the wanted one, answers
        // with an empty list instead of falling through to the slower filing requests.
        named = true;
        if (wants(*a.genre))
            out.push_back(a);
    }
    if (named)
        co_return out;
    // Many servers list albums without their genres: ask the server which albums it files where.
    QCoro::Task<QList<Album>> filed = filing.albums(std::move(source), wants, all);
    co_return co_await std::move(filed);
}

// A list no longer than count is only reordered, and a negative count empties it, since resize
// must not be given a negative size.
template <typename T>
void shuffleAndCut(QList<T> &list, int count) {
    std::shuffle(list.begin(), list.end(), *QRandomGenerator::global());
    if (list.size() > count)
        list.resize(std::max(count, 0));
}

} // namespace

PlexClient::PlexClient(Http *http, Settings *settings, QObject *parent) : PlexClient(http, settings, Maker(), parent) {}

// Members are built in the order the class declares them, so servers_ has to stay ahead of
// rechoice_, which is constructed from it. Without an application object there is no quit signal
// to connect to, and the destructor alone does the release.
PlexClient::PlexClient(Http *http, Settings *settings, Maker maker, QObject *parent)
    : QObject(parent), servers_(http, settings, std::move(maker)), rechoice_(servers_),
      bridge_(
          this, http, [this](Track track) { return streamUrl(std::move(track)); }, streamUrlNowTimeoutMs) {
    // Download workers blocked in streamUrlNow must not hold the process open.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PlexClient::release);
}

// Runs while bridge_ still exists, as members are destroyed only after this body; after a normal
// quit it is the second release.
PlexClient::~PlexClient() { release(); }

// The per-source calls are named before they are awaited: g++ 12 destroys a closure made inside a
// co_await expression twice when the awaited call throws.

QCoro::Task<QList<Artist>> PlexClient::artists(QString sort) {
    // Held in this coroutine's frame, which outlives the await, because pool keeps only a
    // reference to it. The sort is captured by value for each source's request.
    const Call<Artist> call = [sort](Source s) { return FanOut::tagged(s, s->artists(sort)); };
    QList<Artist> joined = co_await pool<Artist>(call);
    // Artists are ordered by their sort title, whereas albums and playlists are ordered by the
    // title itself.
    QCoro::Task<QList<Artist>> ordering = byName(std::move(joined), sort, [](const Artist &a) { return a.sortTitle; });
    co_return co_await std::move(ordering);
}

QCoro::Task<QList<Album>> PlexClient::albums(QString sort) {
    const Call<Album> call = [sort](Source s) { return FanOut::tagged(s, s->albums(sort)); };
    QList<Album> joined = co_await pool<Album>(call);
    QCoro::Task<QList<Album>> ordering = byName(std::move(joined), sort, [](const Album &a) { return a.title; });
    co_return co_await std::move(ordering);
}

QCoro::Task<QList<Album>> PlexClient::genreAlbums(std::optional<QString> genre) {
    const Call<Album> call = [genre, filing = filing_](Source s) {
        return FanOut::tagged(s, filedByGenre(s, genre, filing));
    };
    QList<Album> joined = co_await pool<Album>(call);
    // The sort is fixed to the title, so byName orders the list whenever two or more sources are
    // usable; with a single source the order it answered in stands.
    QCoro::Task<QList<Album>> ordering =
        byName(std::move(joined), QStringLiteral("titleSort"), [](const Album &a) { return a.title; });
    co_return co_await std::move(ordering);
}

QCoro::Task<QList<Playlist>> PlexClient::playlists(QString sort) {
    const Call<Playlist> call = [sort](Source s) { return FanOut::tagged(s, s->playlists(sort)); };
    QList<Playlist> joined = co_await pool<Playlist>(call);
    QCoro::Task<QList<Playlist>> ordering = byName(std::move(joined), sort, [](const Playlist &p) { return p.title; });
    co_return co_await std::move(ordering);
}

QCoro::Task<QList<Album>> PlexClient::recentlyAdded(int count) {
    const Call<Album> call = [count](Source s) { return FanOut::tagged(s, s->recentlyAdded(count)); };
    co_return co_await pool<Album>(call);
}

QCoro::Task<QList<Album>> PlexClient::recentlyPlayed(int count) {
    const Call<Album> call = [count](Source s) { return FanOut::tagged(s, s->recentlyPlayed(count)); };
    co_return co_await pool<Album>(call);
}

QCoro::Task<QList<Track>> PlexClient::recentlyAddedTracks(int count) {
    const Call<Track> call = [count](Source s) { return FanOut::tagged(s, s->recentlyAddedTracks(count)); };
    co_return co_await pool<Track>(call);
}

QCoro::Task<QList<Track>> PlexClient::searchTracks(QString query) {
    const Call<Track> call = [query](Source s) { return FanOut::tagged(s, s->searchTracks(query)); };
    co_return co_await pool<Track>(call);
}

QCoro::Task<SearchResults> PlexClient::search(QString query) {
    // pool joins lists, so each server's single result is wrapped in a list of one. The inner
    // coroutine takes the source and the task as parameters, which are kept in its frame; captures
    // would die with the temporary closure while it is still suspended.
    const Call<SearchResults> call = [query](Source s) {
        return [](Source s, QCoro::Task<SearchResults> answer) -> QCoro::Task<QList<SearchResults>> {
            const SearchResults r = co_await std::move(answer);
            co_return QList<SearchResults>{r.tagged(s->server().id)};
        }(s, s->search(query));
    };
    const QList<SearchResults> each = co_await pool<SearchResults>(call);
    // Folded kind by kind in source order, so one server's hits stay together and are not ranked
    // against another's.
    SearchResults folded;
    for (const SearchResults &r : each) {
        folded.artists.append(r.artists);
        folded.albums.append(r.albums);
        folded.tracks.append(r.tracks);
        folded.playlists.append(r.playlists);
    }
    co_return folded;
}

QCoro::Task<QList<Album>> PlexClient::randomAlbums(int count) {
    const Call<Album> call = [count](Source s) { return FanOut::tagged(s, s->randomAlbums(count)); };
    QList<Album> joined = co_await pool<Album>(call);
    shuffleAndCut(joined, count);
    co_return joined;
}

QCoro::Task<QList<Track>> PlexClient::randomTracks(int count) {
    // At least 1, so that having no usable source does not divide by zero below.
    const int servers = int(std::max<qsizetype>(sources().size(), 1));
    // The extra one makes up for the rounding down: 50 songs over 3 servers asks 17 of each, and
    // the 51 that arrive are cut to 50. A server holding fewer than its share leaves the result
    // short.
    const int each = std::max(count, 0) / servers + 1;
    const Call<Track> call = [each](Source s) { return FanOut::tagged(s, s->randomTracks(each)); };
    QList<Track> joined = co_await pool<Track>(call);
    shuffleAndCut(joined, count);
    co_return joined;
}

QCoro::Task<TracksPage> PlexClient::tracksPage(qint64 start, int size, QString sort) {
    const QList<Source> list = sources();
    if (list.isEmpty())
        throw NotSignedIn();
    // A lone server can take the offset as it is, which saves the separate request for its total.
    if (list.size() == 1) {
        const Source s = list.front();
        TracksPage page = co_await s->tracksPage(start, size, sort);
        const QString id = s->server().id;
        if (!id.isEmpty())
            for (Track &t : page.tracks)
                t.tag(id);
        co_return page;
    }
    TracksPage page;
    // Songs held by the servers already passed, which is the joined position where the next
    // server's list begins.
    qint64 base = 0;
    for (const Source &s : list) {
        const qint64 total = (co_await s->tracksPage(0, 0, sort)).total;
        // Turns the joined position into one on this server. With servers of 100 and 50 songs,
        // start 90 and size 20, the first is asked for 10 songs' worth from 90 on, then the second
        // from 90 + 10 - 100 = 0 for the remaining 10. The clamp covers an earlier server that
        // delivered fewer songs than its total promised.
        const qint64 local = std::max<qint64>(start + page.tracks.size() - base, 0);
        if (page.tracks.size() < size && local < total) {
            const TracksPage part = co_await s->tracksPage(local, int(size - page.tracks.size()), sort);
            const QString id = s->server().id;
            for (const Track &t : part.tracks)
                page.tracks.push_back(t.tagged(id));
        }
        // Counted even once the page is full, because the total spans every server. Unlike in
        // pool, one failing server fails the whole page.
        base = ListingPager::sum(base, total);
    }
    page.total = base;
    co_return page;
}

QCoro::Task<std::optional<Album>> PlexClient::album(QString key) {
    const auto [source, local] = routed(key);
    const std::optional<Album> found = co_await source->album(local);
    if (!found)
        co_return std::nullopt;
    co_return found->tagged(source->server().id);
}

QCoro::Task<QList<Track>> PlexClient::albumTracks(QString key) {
    const auto [source, local] = routed(key);
    co_return co_await FanOut::tagged(source, source->albumTracks(local));
}

QCoro::Task<QList<Album>> PlexClient::artistAlbums(QString key) {
    const auto [source, local] = routed(key);
    co_return co_await FanOut::tagged(source, source->artistAlbums(local));
}

QCoro::Task<QList<Track>> PlexClient::artistTracks(QString key) {
    const auto [source, local] = routed(key);
    co_return co_await FanOut::tagged(source, source->artistTracks(local));
}

QCoro::Task<QList<Track>> PlexClient::playlistTracks(QString key) {
    const auto [source, local] = routed(key);
    co_return co_await FanOut::tagged(source, source->playlistTracks(local));
}

QCoro::Task<std::optional<QString>> PlexClient::setPlaylistArt(QString key, QByteArray jpeg) {
    const auto [source, local] = routed(key);
    co_await source->setPlaylistArt(local, jpeg);
    // The listing comes straight from the source, so its keys are untagged and are compared with
    // the local key. A failed upload throws before this point.
    const QList<Playlist> listed = co_await source->playlists(QStringLiteral("titleSort"));
    for (const Playlist &p : listed) {
        if (p.ratingKey == local)
            co_return ::tagged(p.thumb, source->server().id);
    }
    co_return std::nullopt;
}

bool PlexClient::canSetPlaylistArt(const QString &key) const {
    const auto found = route(key);
    return !found || found->first->canSetPlaylistArt();
}

QCoro::Task<std::optional<Playlist>> PlexClient::createPlaylist(QString title, QStringList trackKeys) {
    if (trackKeys.isEmpty())
        co_return std::nullopt;
    // The first key alone picks the server: keys from servers A, B, A make a playlist of two songs
    // on A, and B's song is dropped without an error. If the first key routes nowhere the call
    // fails, even when later ones would route.
    const Source source = routed(trackKeys.front()).first;
    const std::optional<Playlist> made = co_await source->createPlaylist(title, keys(trackKeys, source));
    if (!made)
        co_return std::nullopt;
    co_return made->tagged(source->server().id);
}

QCoro::Task<> PlexClient::addToPlaylist(QString key, QStringList trackKeys) {
    const auto [source, local] = routed(key);
    const QStringList mine = keys(trackKeys, source);
    // Songs from other servers are dropped silently as long as one song remains; an empty list of
    // keys ends in this same error.
    if (mine.isEmpty())
        throw PlainError(QStringLiteral("Those songs are on a different server than this playlist"));
    co_await source->addToPlaylist(local, mine);
}

QCoro::Task<std::optional<Playlist>> PlexClient::createEmptyPlaylist(QString title, std::optional<QString> serverId) {
    const QList<Source> list = sources();
    if (list.isEmpty())
        throw NotSignedIn();
    // Stays the choice when the requested id matches no usable server, for instance one whose
    // sections are all switched off.
    Source chosen = list.front();
    if (serverId) {
        for (const Source &s : list) {
            if (s->server().id == *serverId) {
                chosen = s;
                break;
            }
        }
    }
    const std::optional<Playlist> made = co_await chosen->createPlaylist(title, {});
    if (!made)
        co_return std::nullopt;
    co_return made->tagged(chosen->server().id);
}

QList<QPair<QString, QString>> PlexClient::playlistServers() const {
    QList<QPair<QString, QString>> out;
    for (const Source &s : sources()) {
        const MediaServer server = s->server();
        out.push_back({server.id, server.name});
    }
    return out;
}

std::optional<QUrl> PlexClient::artUrl(const std::optional<QString> &thumb, int px) const {
    if (!thumb)
        return std::nullopt;
    // Checked before routing, so a local cover is found even when no server is usable.
    if (LocalArt::isLocal(*thumb))
        return LocalArt::url(*thumb);
    if (thumb->isEmpty())
        return std::nullopt;
    const auto hit = route(*thumb);
    if (!hit)
        return std::nullopt;
    return hit->first->artUrl(hit->second, px);
}

QCoro::Task<std::optional<QUrl>> PlexClient::streamUrl(Track track) {
    if (!track.partKey)
        co_return std::nullopt;
    const auto part = route(*track.partKey);
    if (!part)
        co_return std::nullopt;
    // The part key decides which server streams. The rating key is routed only to strip its tag,
    // and is passed on unchanged when it routes nowhere.
    const auto rating = route(track.ratingKey);
    const QString ratingKey = rating ? rating->second : track.ratingKey;
    co_return co_await part->first->streamUrl(ratingKey, part->second);
}
