#pragma once
// The listener's media servers as one library: one client per signed-in configured server, keys routed
// back to the server that issued them, list calls run on every usable server at once and joined. The
// jobs live in their own types: ServerSet (the set and routing), FanOut and NameOrder (joining),
// AddressRechoice (addresses and the account) and StreamAddressBridge (the blocking stream address).
// Asynchronous operations: GUI thread (the clients' requests go through Http, which lives there).
// all, sources, route, keys, byName, artUrl and playlistServers: any thread. streamUrlNow: worker
// threads only.
#include "Core/OnPool.h"
#include "Plex/AddressRechoice.h"
#include "Plex/FanOut.h"
#include "Plex/GenreFiling.h"
#include "Plex/NameOrder.h"
#include "Plex/ServerSet.h"
#include "Plex/StreamAddressBridge.h"

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class Http;
class Settings;

class PlexClient : public QObject {
    Q_OBJECT
public:
    using Source = ServerSet::Source;
    using Maker = ServerSet::Maker;
    template <typename T>
    using Call = FanOut::Call<T>;

    // Reads nothing yet: the server set is built on first use.
    PlexClient(Http *http, Settings *settings, QObject *parent = nullptr);
    // Tests make their own clients.
    PlexClient(Http *http, Settings *settings, Maker maker, QObject *parent = nullptr);
    ~PlexClient() override;

    // A new client for one server record over this facade's Http and settings; not kept.
    Source make(const MediaServer &server) const { return servers_.make(server); }

    // The clients of every configured server with a token, in stored order; rebuilt only when the
    // stored "servers" text changes. A copy.
    QList<Source> all() const { return servers_.all(); }
    // The usable part of `all`: a token and at least one switched-on section.
    QList<Source> sources() const { return servers_.sources(); }
    // The client that issued `key` and the key as that server knows it; nothing when none fits.
    std::optional<std::pair<Source, QString>> route(const QString &key) const { return servers_.route(key); }
    // The local keys, in order, of those keys that route to this very client.
    QStringList keys(const QStringList &keys, const Source &source) const { return servers_.keys(keys, source); }

    // Runs `call` on every usable source at once and joins the lists in source order. A failing
    // source is skipped; only when all fail does the last failure to arrive fail the whole.
    // `call` is the caller's, held by reference until the pool ends.
    template <typename T>
    QCoro::Task<QList<T>> pool(const Call<T> &call) const {
        return FanOut::pool<T>(sources(), call);
    }

    // Name order over a joined list when a title sort spans two or more usable sources: localized,
    // case-insensitive, digit runs by value; equal names keep their joined order. ":desc" gives the
    // exact reverse. Sorted on the pool: joined libraries run to tens of thousands of names.
    template <typename T, typename Name>
    QCoro::Task<QList<T>> byName(QList<T> items, QString sort, Name name) const {
        if (!sort.startsWith(QLatin1String("titleSort")) || sources().size() < 2)
            co_return items;
        const bool descending = sort.startsWith(QLatin1String("titleSort:desc"));
        QCoro::Task<QList<T>> sorting = onPool([items = std::move(items), descending, name]() mutable {
            return NameOrder::sorted(std::move(items), descending, name);
        });
        co_return co_await std::move(sorting);
    }
    // The same order without the sources check.
    template <typename T, typename Name>
    static QList<T> sortedByName(QList<T> items, bool descending, Name name) {
        return NameOrder::sorted(std::move(items), descending, name);
    }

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

    // Albums as filed by genre, each carrying the genre: from a server whose albums name their genre,
    // those albums; from a server whose album listings name none, the albums it files under each of its
    // genres (an album under two genres comes twice), asked a few genres at a time and kept while the
    // server's client lives. With `genre`, only that genre (the exact text, in any Unicode composition).
    // Title order.
    QCoro::Task<QList<Album>> genreAlbums(std::optional<QString> genre);

    // Routed: a key that routes nowhere fails with NotSignedIn.
    QCoro::Task<std::optional<Album>> album(QString key);
    QCoro::Task<QList<Track>> albumTracks(QString key);
    QCoro::Task<QList<Album>> artistAlbums(QString key);
    QCoro::Task<QList<Track>> artistTracks(QString key);
    QCoro::Task<QList<Track>> playlistTracks(QString key);
    // Uploads the cover, then answers the playlist's new thumb, tagged (nothing when it is not listed).
    QCoro::Task<std::optional<QString>> setPlaylistArt(QString key, QByteArray jpeg);
    // Whether the playlist's server lets this listener upload its cover, as far as known; a key that
    // routes nowhere says yes (the upload then fails as not signed in). No request; any thread.
    bool canSetPlaylistArt(const QString &key) const;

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
    std::optional<QUrl> streamUrlNow(const Track &track) { return bridge_.wait(track); }
    static constexpr int streamUrlNowTimeoutMs = 15000;
    // Tests shorten the wait.
    void setStreamUrlNowTimeout(int ms) { bridge_.setTimeout(ms); }
    // Wakes every blocked streamUrlNow and refuses new ones; runs at shutdown and in the destructor.
    void release() { bridge_.release(); }

    // Re-chooses the address of every stored Plex server with a token, one server after another: its
    // known addresses are probed, the account asked for fresh ones when none answers or none are known,
    // and a change is written to the record as stored now. True when a stored address changed; false at
    // once while another run is under way. `reason` only names the run in the log. Never fails.
    QCoro::Task<bool> reroute(QString reason) { return rechoice_.reroute(std::move(reason)); }

    // What an account sync stored: servers that answered, and servers that did not.
    using Synced = AddressRechoice::Synced;
    // Adds or updates one stored server per account server that answers a probe, in the account's
    // order; never removes or reorders. Fails when the account's server list cannot be read.
    QCoro::Task<Synced> syncAccount(QString token) { return rechoice_.syncAccount(std::move(token)); }

private:
    std::pair<Source, QString> routed(const QString &key) const { return servers_.routed(key); }

    ServerSet servers_;
    AddressRechoice rechoice_;
    StreamAddressBridge bridge_;
    GenreFiling filing_;
};
