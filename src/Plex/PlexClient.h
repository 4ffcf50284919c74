#pragma once
// The listener's media servers as one library: one client per signed-in configured server, keys routed
// back to the server that issued them, list calls run on every usable server at once and joined.
// Asynchronous operations: GUI thread (the clients' requests go through Http, which lives there).
// all, sources, route, keys, byName, artUrl and playlistServers: any thread. streamUrlNow: worker
// threads only.
#include "Core/NotSignedIn.h"
#include "Plex/MediaSource.h"
#include "Plex/PlexResource.h"

#include <QCollator>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

class Http;
class PlexServer;
class Settings;

class PlexClient : public QObject {
    Q_OBJECT
public:
    using Source = std::shared_ptr<MediaSource>;
    using Maker = std::function<Source(const MediaServer &)>;
    template <typename T>
    using Call = std::function<QCoro::Task<QList<T>>(Source)>;

    // Reads nothing yet: the server set is built on first use.
    PlexClient(Http *http, Settings *settings, QObject *parent = nullptr);
    // Tests make their own clients.
    PlexClient(Http *http, Settings *settings, Maker maker, QObject *parent = nullptr);
    ~PlexClient() override;

    // A new client for one server record over this facade's Http and settings; not kept.
    Source make(const MediaServer &server) const;

    // The clients of every configured server with a token, in stored order; rebuilt only when the
    // stored "servers" text changes. A copy.
    QList<Source> all() const;
    // The usable part of `all`: a token and at least one switched-on section.
    QList<Source> sources() const;
    // The client that issued `key` and the key as that server knows it; nothing when none fits.
    std::optional<std::pair<Source, QString>> route(const QString &key) const;
    // The local keys, in order, of those keys that route to this very client.
    QStringList keys(const QStringList &keys, const Source &source) const;

    // Runs `call` on every usable source at once and joins the lists in source order. A failing
    // source is skipped; only when all fail does the last failure to arrive fail the whole.
    // `call` is the caller's, held by reference until the pool ends.
    template <typename T>
    QCoro::Task<QList<T>> pool(const Call<T> &call) const;

    // Name order over a joined list when a title sort spans two or more usable sources: localized,
    // case-insensitive, digit runs by value; equal names keep their joined order. ":desc" gives the
    // exact reverse.
    template <typename T, typename Name>
    QList<T> byName(QList<T> items, const QString &sort, Name name) const;
    // The same order without the sources check.
    template <typename T, typename Name>
    static QList<T> sortedByName(QList<T> items, bool descending, Name name);

    // Pooled.
    QCoro::Task<QList<Artist>> artists(QString sort);
    QCoro::Task<QList<Album>> albums(QString sort);
    QCoro::Task<QList<Playlist>> playlists(QString sort);
    QCoro::Task<QList<Album>> recentlyAdded(int count);
    QCoro::Task<QList<Album>> recentlyPlayed(int count);
    QCoro::Task<QList<Track>> recentlyAddedTracks(int count);
    QCoro::Task<QList<Track>> searchTracks(QString query);
    QCoro::Task<SearchResults> search(QString query);
    // Every server is asked for `count`; the joined list is shuffled and cut to `count`.
    QCoro::Task<QList<Album>> randomAlbums(int count);
    // Every server is asked for its share (count / servers + 1); shuffled and cut to `count`.
    QCoro::Task<QList<Track>> randomTracks(int count);
    // All usable servers as one list, the first server's songs first; asked one after another.
    QCoro::Task<TracksPage> tracksPage(qint64 start, int size, QString sort);

    // Routed: a key that routes nowhere fails with NotSignedIn.
    QCoro::Task<std::optional<Album>> album(QString key);
    QCoro::Task<QList<Track>> albumTracks(QString key);
    QCoro::Task<QList<Album>> artistAlbums(QString key);
    QCoro::Task<QList<Track>> artistTracks(QString key);
    QCoro::Task<QList<Track>> playlistTracks(QString key);
    // Uploads the cover, then answers the playlist's new thumb, tagged (nothing when it is not listed).
    QCoro::Task<std::optional<QString>> setPlaylistArt(QString key, QByteArray jpeg);

    // On the first song's server, with that server's songs only; nothing for no songs.
    QCoro::Task<std::optional<Playlist>> createPlaylist(QString title, QStringList trackKeys);
    // The songs of the playlist's server only; none there fails.
    QCoro::Task<> addToPlaylist(QString key, QStringList trackKeys);
    // On the usable server with this id, else the first usable one.
    QCoro::Task<std::optional<Playlist>> createEmptyPlaylist(QString title, std::optional<QString> serverId);
    // (id, name) of every usable server, in order.
    QList<QPair<QString, QString>> playlistServers() const;

    // Local stem playlist covers come from the disk; anything else from the thumb's server. No request.
    std::optional<QUrl> artUrl(const std::optional<QString> &thumb, int px) const;
    // Never fails: nothing when the track has no part or it routes nowhere.
    QCoro::Task<std::optional<QUrl>> streamUrl(Track track);
    // streamUrl for a plain worker thread: the call is handed to the GUI thread and waited for, at
    // most streamUrlNowTimeoutMs, and given up at shutdown. Refused (nothing) on the GUI thread.
    std::optional<QUrl> streamUrlNow(const Track &track);
    static constexpr int streamUrlNowTimeoutMs = 15000;
    // Tests shorten the wait.
    void setStreamUrlNowTimeout(int ms) { streamUrlNowTimeoutMs_ = ms; }
    // Wakes every blocked streamUrlNow and refuses new ones; runs at shutdown and in the destructor.
    void release();

    // Re-chooses the address of every stored Plex server with a token, one server after another: its
    // known addresses are probed, the account asked for fresh ones when none answers or none are known,
    // and a change is written to the record as stored now. True when a stored address changed; false at
    // once while another run is under way. `reason` only names the run in the log. Never fails.
    QCoro::Task<bool> reroute(QString reason);

    // What an account sync stored: servers that answered, and servers that did not.
    struct Synced {
        int saved = 0;
        int unreachable = 0;
    };
    // Adds or updates one stored server per account server that answers a probe, in the account's
    // order; never removes or reorders. Fails when the account's server list cannot be read.
    QCoro::Task<Synced> syncAccount(QString token);

private:
    // One account server that answered: the address that did, and its music sections (maybe none).
    struct Hit {
        PlexResource res;
        QString url;
        QList<MusicSection> secs;
    };
    QCoro::Task<std::optional<Hit>> reach(std::shared_ptr<PlexServer> probe, PlexResource res, QString accountToken) const;

    template <typename T>
    struct PoolState {
        explicit PoolState(qsizetype n) : answers(size_t(n)) {}
        std::vector<std::optional<QList<T>>> answers;
        std::exception_ptr lastError;
    };
    template <typename T>
    static QCoro::Task<> poolChild(Call<T> call, Source source, size_t slot, std::shared_ptr<PoolState<T>> state);
    // The records of one source, tagged with its id.
    template <typename T>
    static QCoro::Task<QList<T>> taggedList(Source source, QCoro::Task<QList<T>> answer);
    std::pair<Source, QString> routed(const QString &key) const;
    static QCollator nameCollator();

    struct Gate {
        std::mutex mutex;
        std::condition_variable woken;
        bool closed = false;
    };

    Http *http_;
    Settings *settings_;
    Maker maker_;
    mutable std::mutex lock_;                    // guards builtFrom_, built_ and rerouting_; the settings' lock nests inside
    bool rerouting_ = false;                     // a re-choice is under way
    mutable QString builtFrom_{QChar(0)};        // equals no stored text, so the first use builds
    mutable QList<Source> built_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::atomic<int> streamUrlNowTimeoutMs_ = streamUrlNowTimeoutMs;
};

template <typename T>
QCoro::Task<> PlexClient::poolChild(Call<T> call, Source source, size_t slot, std::shared_ptr<PoolState<T>> state) {
    // Children run on the caller's thread: the slots and the last error need no lock.
    try {
        state->answers[slot] = co_await call(std::move(source));
    } catch (...) {
        state->lastError = std::current_exception();
    }
}

template <typename T>
QCoro::Task<QList<T>> PlexClient::pool(const Call<T> &call) const {
    const QList<Source> list = sources();
    if (list.isEmpty())
        throw NotSignedIn();
    if (list.size() == 1)
        co_return co_await call(list.front());
    auto state = std::make_shared<PoolState<T>>(list.size());
    // Tasks start at once: every child is under way before the first is awaited.
    std::vector<QCoro::Task<>> children;
    children.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        children.push_back(poolChild<T>(call, list[i], size_t(i), state));
    for (auto &child : children)
        co_await std::move(child);
    QList<T> joined;
    bool answered = false;
    for (auto &slot : state->answers) {
        if (!slot)
            continue;
        answered = true;
        joined.append(std::move(*slot));
    }
    if (!answered)
        std::rethrow_exception(state->lastError);
    co_return joined;
}

template <typename T>
QCoro::Task<QList<T>> PlexClient::taggedList(Source source, QCoro::Task<QList<T>> answer) {
    QList<T> list = co_await std::move(answer);
    const QString id = source->server().id;
    if (!id.isEmpty())
        for (T &item : list)
            item = item.tagged(id);
    co_return list;
}

template <typename T, typename Name>
QList<T> PlexClient::byName(QList<T> items, const QString &sort, Name name) const {
    if (!sort.startsWith(QLatin1String("titleSort")) || sources().size() < 2)
        return items;
    return sortedByName(std::move(items), sort.startsWith(QLatin1String("titleSort:desc")), name);
}

template <typename T, typename Name>
QList<T> PlexClient::sortedByName(QList<T> items, bool descending, Name name) {
    // One sort key per element: comparing keys is far cheaper than collating the names each time.
    const QCollator collator = nameCollator();
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(size_t(items.size()));
    for (const T &item : items)
        sortKeys.push_back(collator.sortKey(name(item)));
    std::vector<qsizetype> order(size_t(items.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return sortKeys[size_t(a)].compare(sortKeys[size_t(b)]) < 0; });
    if (descending)
        std::reverse(order.begin(), order.end());
    QList<T> out;
    out.reserve(items.size());
    for (qsizetype i : order)
        out.push_back(std::move(items[i]));
    return out;
}
