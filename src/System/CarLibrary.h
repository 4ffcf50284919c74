#pragma once
// The car display's data source: its tabs, the list behind every row id, the songs of a container and
// the search that voice requests share. Away from home it prefers downloaded music. GUI thread: every
// task runs there; only the server requests leave it (through the client's network manager).
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/Track.h"
#include "System/CarItem.h"
#include "System/Resolved.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class PlexClient;
class HomeReach;
class Downloads;
class StemServer;
class PlaybackManager;
class StemPlaylists;
struct Playlist;

class CarLibrary : public QObject {
    Q_OBJECT
public:
    // Whether the home servers answer (true: at home).
    using Reach = std::function<QCoro::Task<bool>()>;
    // Monotonic nanoseconds.
    using Clock = std::function<qint64()>;
    using Tab = std::pair<QString, QString>; // id, title

    static constexpr qint64 keepNanos = 120'000'000'000;
    static constexpr int keptLists = 24;
    static constexpr int bucketAbove = 40;
    static constexpr int recentCount = 12;

    // `clock` defaults to the uptime clock.
    CarLibrary(PlexClient *plex, Reach reach, Downloads *downloads, StemServer *stems, PlaybackManager *pm,
               StemPlaylists *lists, Clock clock = {}, QObject *parent = nullptr);
    static Reach reachOf(HomeReach *reach);
    void setDownloads(Downloads *downloads) { downloads_ = downloads; }
    // Whether a song plays without a network: the player's answer unless set (tests, without filling
    // the media cache).
    void setPlayableOffline(std::function<bool(const Track &)> check) { offline_ = std::move(check); }

    QCoro::Task<QList<Tab>> tabs();
    // No list (not an empty one) when the id names none. Throws what the servers throw.
    QCoro::Task<std::optional<QList<CarItem>>> children(QString id);
    QCoro::Task<QList<Track>> tracksOf(QString container);
    CarItem songItem(const QString &container, const Track &track, bool showArtist,
                     const std::optional<QString> &group) const;

    QList<Track> downloadedTracks() const;
    static QList<Album> albumsOf(const QList<Track> &tracks);
    QCoro::Task<QList<Album>> albumsFor(bool away);
    QCoro::Task<QList<Artist>> artistsFor(bool away);

    QCoro::Task<QList<CarItem>> artistPage(QString key, bool away);
    QCoro::Task<QList<CarItem>> playlists(bool away);
    QCoro::Task<QList<CarItem>> albumsTab(bool away);
    QCoro::Task<QList<CarItem>> artistsTab(bool away);

    QList<CarItem> downloadsMenu() const;
    QCoro::Task<std::optional<QList<CarItem>>> downloadsView(QString name);
    QCoro::Task<QList<CarItem>> downloadedPlaylists();

    QCoro::Task<QList<CarItem>> searchItems(QString text);
    QCoro::Task<std::optional<Resolved>> resolve(QString id);
    QCoro::Task<std::optional<Resolved>> resolveSearch(QString term);
    QList<Track> offlineSearch(const QString &term) const;

    // Whether `name` answers to `term` as a spoken name does ("The Beatles" to "beatles").
    static bool nameMatches(const QString &name, const QString &term);
    // What the listener is told when playing from the library failed with `e`.
    static QString failureText(const std::exception &e);
    // "1 song", "2 songs".
    static QString count(qint64 n, const QString &one);

    static CarItem albumRow(const Album &album, const std::optional<QString> &group);
    static CarItem artistRow(const Artist &artist, const std::optional<QString> &group);
    static CarItem playlistRow(const Playlist &playlist, const std::optional<QString> &group);

private:
    struct Cached {
        qint64 at = 0;
        QList<Track> tracks;
    };
    QCoro::Task<QList<CarItem>> containerSongs(QString id, bool showArtist, bool shuffleRow);
    QCoro::Task<QList<Track>> compute(QString container, bool away);
    QCoro::Task<std::optional<Resolved>> firstOf(QString container, bool shuffle);
    bool playableOffline(const Track &track) const;
    QList<CarItem> stemPlaylistRows(const QSet<QString> *onlyWith) const;

    PlexClient *plex_;
    Reach reach_;
    Downloads *downloads_;
    StemServer *stems_;
    PlaybackManager *pm_;
    StemPlaylists *lists_;
    Clock clock_;
    std::function<bool(const Track &)> offline_;
    QHash<QString, Cached> trackCache_;
    QStringList order_; // cache keys, oldest store first
};
