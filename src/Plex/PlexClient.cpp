#include "Plex/PlexClient.h"

#include "Core/Http.h"
#include "Core/Log.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Plex/JellyfinClient.h"
#include "Plex/LocalArt.h"
#include "Plex/PlexServer.h"
#include "Plex/TaggedKey.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>
#include <chrono>

namespace {

const QString logTag = QStringLiteral("plex");

template <typename T>
void shuffleAndCut(QList<T> &list, int count) {
    std::shuffle(list.begin(), list.end(), *QRandomGenerator::global());
    if (list.size() > count)
        list.resize(std::max(count, 0));
}

} // namespace

PlexClient::PlexClient(Http *http, Settings *settings, QObject *parent) : PlexClient(http, settings, Maker(), parent) {}

PlexClient::PlexClient(Http *http, Settings *settings, Maker maker, QObject *parent)
    : QObject(parent), http_(http), settings_(settings), maker_(std::move(maker)) {
    // Download workers blocked in streamUrlNow must not hold the process open.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PlexClient::release);
}

PlexClient::~PlexClient() { release(); }

PlexClient::Source PlexClient::make(const MediaServer &server) const {
    if (maker_)
        return maker_(server);
    switch (server.kind) {
    case MediaServer::Kind::plex:
        return std::make_shared<PlexServer>(http_, settings_, server);
    case MediaServer::Kind::jellyfin:
        return std::make_shared<JellyfinClient>(http_, settings_, server);
    }
    return nullptr;
}

QList<PlexClient::Source> PlexClient::all() const {
    // Read before the lock: the settings' own lock is only ever taken inside ours.
    const QString text = settings_->serversJson();
    QList<Source> retired;
    std::lock_guard guard(lock_);
    if (text != builtFrom_) {
        const QList<MediaServer> servers = MediaServer::decodeList(text.toUtf8()).value_or(QList<MediaServer>());
        QList<Source> fresh;
        for (const MediaServer &server : servers) {
            if (server.token.isEmpty())
                continue;
            if (Source client = make(server))
                fresh.push_back(std::move(client));
        }
        retired.swap(built_);
        built_ = std::move(fresh);
        builtFrom_ = text;
    }
    return built_;
}

QList<PlexClient::Source> PlexClient::sources() const {
    QList<Source> usable;
    for (const Source &s : all()) {
        if (s->server().ready())
            usable.push_back(s);
    }
    return usable;
}

namespace {

QStringList idsOf(const QList<PlexClient::Source> &set) {
    QStringList ids;
    ids.reserve(set.size());
    for (const PlexClient::Source &s : set)
        ids.push_back(s->server().id);
    return ids;
}

} // namespace

std::optional<std::pair<PlexClient::Source, QString>> PlexClient::route(const QString &key) const {
    const QList<Source> set = all();
    const auto hit = routeKey(key, idsOf(set));
    if (!hit)
        return std::nullopt;
    return std::pair{set[hit->server], hit->local};
}

QStringList PlexClient::keys(const QStringList &keys, const Source &source) const {
    // One set for the whole list: every key is routed as `route` would at this moment.
    const QList<Source> set = all();
    const QStringList ids = idsOf(set);
    QStringList local;
    for (const QString &key : keys) {
        const auto hit = routeKey(key, ids);
        if (hit && set[hit->server].get() == source.get())
            local.push_back(hit->local);
    }
    return local;
}

std::pair<PlexClient::Source, QString> PlexClient::routed(const QString &key) const {
    auto hit = route(key);
    if (!hit)
        throw NotSignedIn();
    return std::move(*hit);
}

QCollator PlexClient::nameCollator() {
    // The C locale collates code points as they are (no case folding, no numbers): use the neutral
    // order there instead.
    const QLocale here;
    QCollator c{here.language() == QLocale::C ? QLocale(QLocale::English) : here};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

// The per-source calls are named before they are awaited: g++ 12 destroys a closure made inside a
// co_await expression twice when the awaited call throws.

QCoro::Task<QList<Artist>> PlexClient::artists(QString sort) {
    const Call<Artist> call = [sort](Source s) { return taggedList(s, s->artists(sort)); };
    QList<Artist> joined = co_await pool<Artist>(call);
    co_return byName(std::move(joined), sort, [](const Artist &a) { return a.sortTitle; });
}

QCoro::Task<QList<Album>> PlexClient::albums(QString sort) {
    const Call<Album> call = [sort](Source s) { return taggedList(s, s->albums(sort)); };
    QList<Album> joined = co_await pool<Album>(call);
    co_return byName(std::move(joined), sort, [](const Album &a) { return a.title; });
}

QCoro::Task<QList<Playlist>> PlexClient::playlists(QString sort) {
    const Call<Playlist> call = [sort](Source s) { return taggedList(s, s->playlists(sort)); };
    QList<Playlist> joined = co_await pool<Playlist>(call);
    co_return byName(std::move(joined), sort, [](const Playlist &p) { return p.title; });
}

QCoro::Task<QList<Album>> PlexClient::recentlyAdded(int count) {
    const Call<Album> call = [count](Source s) { return taggedList(s, s->recentlyAdded(count)); };
    co_return co_await pool<Album>(call);
}

QCoro::Task<QList<Album>> PlexClient::recentlyPlayed(int count) {
    const Call<Album> call = [count](Source s) { return taggedList(s, s->recentlyPlayed(count)); };
    co_return co_await pool<Album>(call);
}

QCoro::Task<QList<Track>> PlexClient::recentlyAddedTracks(int count) {
    const Call<Track> call = [count](Source s) { return taggedList(s, s->recentlyAddedTracks(count)); };
    co_return co_await pool<Track>(call);
}

QCoro::Task<QList<Track>> PlexClient::searchTracks(QString query) {
    const Call<Track> call = [query](Source s) { return taggedList(s, s->searchTracks(query)); };
    co_return co_await pool<Track>(call);
}

QCoro::Task<SearchResults> PlexClient::search(QString query) {
    const Call<SearchResults> call = [query](Source s) {
        return [](Source s, QCoro::Task<SearchResults> answer) -> QCoro::Task<QList<SearchResults>> {
            const SearchResults r = co_await std::move(answer);
            co_return QList<SearchResults>{r.tagged(s->server().id)};
        }(s, s->search(query));
    };
    const QList<SearchResults> each = co_await pool<SearchResults>(call);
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
    const Call<Album> call = [count](Source s) { return taggedList(s, s->randomAlbums(count)); };
    QList<Album> joined = co_await pool<Album>(call);
    shuffleAndCut(joined, count);
    co_return joined;
}

QCoro::Task<QList<Track>> PlexClient::randomTracks(int count) {
    const int servers = int(std::max<qsizetype>(sources().size(), 1));
    const int each = std::max(count, 0) / servers + 1;
    const Call<Track> call = [each](Source s) { return taggedList(s, s->randomTracks(each)); };
    QList<Track> joined = co_await pool<Track>(call);
    shuffleAndCut(joined, count);
    co_return joined;
}

QCoro::Task<TracksPage> PlexClient::tracksPage(qint64 start, int size, QString sort) {
    const QList<Source> list = sources();
    if (list.isEmpty())
        throw NotSignedIn();
    if (list.size() == 1) {
        const Source s = list.front();
        TracksPage page = co_await s->tracksPage(start, size, sort);
        const QString id = s->server().id;
        for (Track &t : page.tracks)
            t = t.tagged(id);
        co_return page;
    }
    TracksPage page;
    qint64 base = 0;
    for (const Source &s : list) {
        const qint64 total = (co_await s->tracksPage(0, 0, sort)).total;
        const qint64 local = std::max<qint64>(start + page.tracks.size() - base, 0);
        if (page.tracks.size() < size && local < total) {
            const TracksPage part = co_await s->tracksPage(local, int(size - page.tracks.size()), sort);
            const QString id = s->server().id;
            for (const Track &t : part.tracks)
                page.tracks.push_back(t.tagged(id));
        }
        base += total;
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
    co_return co_await taggedList(source, source->albumTracks(local));
}

QCoro::Task<QList<Album>> PlexClient::artistAlbums(QString key) {
    const auto [source, local] = routed(key);
    co_return co_await taggedList(source, source->artistAlbums(local));
}

QCoro::Task<QList<Track>> PlexClient::artistTracks(QString key) {
    const auto [source, local] = routed(key);
    co_return co_await taggedList(source, source->artistTracks(local));
}

QCoro::Task<QList<Track>> PlexClient::playlistTracks(QString key) {
    const auto [source, local] = routed(key);
    co_return co_await taggedList(source, source->playlistTracks(local));
}

QCoro::Task<std::optional<QString>> PlexClient::setPlaylistArt(QString key, QByteArray jpeg) {
    const auto [source, local] = routed(key);
    co_await source->setPlaylistArt(local, jpeg);
    const QList<Playlist> listed = co_await source->playlists(QStringLiteral("titleSort"));
    for (const Playlist &p : listed) {
        if (p.ratingKey == local)
            co_return ::tagged(p.thumb, source->server().id);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Playlist>> PlexClient::createPlaylist(QString title, QStringList trackKeys) {
    if (trackKeys.isEmpty())
        co_return std::nullopt;
    const Source source = routed(trackKeys.front()).first;
    const std::optional<Playlist> made = co_await source->createPlaylist(title, keys(trackKeys, source));
    if (!made)
        co_return std::nullopt;
    co_return made->tagged(source->server().id);
}

QCoro::Task<> PlexClient::addToPlaylist(QString key, QStringList trackKeys) {
    const auto [source, local] = routed(key);
    const QStringList mine = keys(trackKeys, source);
    if (mine.isEmpty())
        throw PlainError(QStringLiteral("Those songs are on a different server than this playlist"));
    co_await source->addToPlaylist(local, mine);
}

QCoro::Task<std::optional<Playlist>> PlexClient::createEmptyPlaylist(QString title, std::optional<QString> serverId) {
    const QList<Source> list = sources();
    if (list.isEmpty())
        throw NotSignedIn();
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
    const auto rating = route(track.ratingKey);
    const QString ratingKey = rating ? rating->second : track.ratingKey;
    co_return co_await part->first->streamUrl(ratingKey, part->second);
}

std::optional<QUrl> PlexClient::streamUrlNow(const Track &track) {
    QThread *const here = QThread::currentThread();
    const QCoreApplication *app = QCoreApplication::instance();
    // The answer is made on this facade's thread: waiting for it there could never end.
    if (here == thread() || (app && here == app->thread()) || (http_ && here == http_->thread())) {
        Log::e(logTag, QStringLiteral("stream address asked for on the GUI or network thread; refused"));
        return std::nullopt;
    }
    struct Box {
        bool done = false;
        std::optional<QUrl> url;
    };
    const std::shared_ptr<Gate> gate = gate_;
    const auto box = std::make_shared<Box>();
    {
        std::lock_guard guard(gate->mutex);
        if (gate->closed)
            return std::nullopt;
    }
    // Handed to the GUI thread, where the clients' requests live; the box and the gate outlive a
    // caller that stopped waiting.
    QMetaObject::invokeMethod(
        this,
        [this, gate, box, track] {
            [](PlexClient *self, std::shared_ptr<Gate> gate, std::shared_ptr<Box> box, Track track) -> QCoro::Task<> {
                std::optional<QUrl> url;
                try {
                    url = co_await self->streamUrl(std::move(track));
                } catch (...) {
                    // streamUrl never fails; an unexpected error still has to wake the waiter
                }
                std::lock_guard guard(gate->mutex);
                box->url = std::move(url);
                box->done = true;
                gate->woken.notify_all();
            }(this, gate, box, track);
        },
        Qt::QueuedConnection);
    std::unique_lock wait(gate->mutex);
    const int limitMs = streamUrlNowTimeoutMs_;
    const bool answered = gate->woken.wait_for(wait, std::chrono::milliseconds(limitMs),
                                               [&] { return box->done || gate->closed; });
    if (!answered) {
        wait.unlock();
        Log::e(logTag, QStringLiteral("stream address not ready after %1 ms; given up").arg(limitMs));
        return std::nullopt;
    }
    return box->done ? box->url : std::nullopt;
}

void PlexClient::release() {
    std::lock_guard guard(gate_->mutex);
    gate_->closed = true;
    gate_->woken.notify_all();
}
