#pragma once
// The client of one Jellyfin server: sign-in, request layer, library queries, playlists, play reports
// and media addresses. The asynchronous calls run on the GUI thread (they go through Http, whose network
// manager lives there); server(), url(), artUrl() and partUrl() may be called from any thread.
// Owners keep it in a std::shared_ptr: every call in flight then holds on to the object until it ends.
#include "Core/CancelToken.h"
#include "Core/HttpRequest.h"
#include "Core/QueryItem.h"
#include "Plex/JItem.h"
#include "Plex/JList.h"
#include "Plex/JellyfinLogin.h"
#include "Plex/JellyfinPlaySessions.h"
#include "Plex/MediaSource.h"

#include <QHash>
#include <QJsonObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AsyncLock;
class Http;
class Settings;

class JellyfinClient final : public MediaSource, public std::enable_shared_from_this<JellyfinClient> {
public:
    using Query = std::vector<QueryItem>;

    // `session`: the server's play session shared with the clients before and after this one; a
    // session of its own when absent.
    JellyfinClient(Http *http, Settings *settings, MediaServer server,
                   std::shared_ptr<JellyfinPlaySessions::Session> session = nullptr);
    ~JellyfinClient() override;

    // Every request ends after this long without progress; tests shorten it before the first call.
    static constexpr int requestTimeoutMs = 60000;
    void setRequestTimeout(int ms) { requestTimeoutMs_ = ms; }
    // Tests lower the listing bound (maxListedItems) before the first call.
    void setMaxListedItems(qint64 count) { maxListed_ = count; }
    // What every item listing asks for besides the defaults: only names the server knows as fields (the
    // year and release date come with every item anyway).
    // Items asked for in each page of a whole listing.
    static constexpr qint64 pageSize = 1000;
    static constexpr const char *standardFields = "Path,MediaSources,SortName,Genres,ChildCount";

    MediaServer server() const override { return server_; }
    QCoro::Task<QList<Artist>> artists(QString sort) override;
    QCoro::Task<QList<Album>> albums(QString sort) override;
    QCoro::Task<QList<Album>> recentlyAdded(int count) override;
    QCoro::Task<QList<Album>> recentlyPlayed(int count) override;
    QCoro::Task<QList<Track>> recentlyAddedTracks(int count) override;
    QCoro::Task<QList<Album>> randomAlbums(int count) override;
    QCoro::Task<TracksPage> tracksPage(qint64 start, int size, QString sort) override;
    QCoro::Task<QList<Track>> randomTracks(int count) override;
    QCoro::Task<std::optional<Album>> album(QString key) override;
    QCoro::Task<QList<Track>> albumTracks(QString key) override;
    QCoro::Task<QList<Album>> artistAlbums(QString key) override;
    QCoro::Task<QList<ServerGenre>> genres() override;
    QCoro::Task<QList<Album>> genreAlbums(QString key) override;
    QCoro::Task<QList<Track>> artistTracks(QString key) override;
    QCoro::Task<QList<Track>> searchTracks(QString query) override;
    // Jellyfin offers no loudness curve: always nothing, without a request.
    QCoro::Task<std::optional<QList<float>>> loudness(QString key, int samples) override;
    // Four requests at once; the first failure fails the search and aborts the others.
    QCoro::Task<SearchResults> search(QString query) override;
    QCoro::Task<QList<Playlist>> playlists(QString sort) override;
    // Each entry's position in the listing (from 0) is its playlistItemId.
    QCoro::Task<QList<Track>> playlistTracks(QString key) override;
    QCoro::Task<std::optional<Playlist>> createPlaylist(QString title, QStringList trackKeys) override;
    // Edits of one playlist run one after the other: each re-reads the entries it acts on.
    QCoro::Task<> addToPlaylist(QString key, QStringList trackKeys) override;
    QCoro::Task<> removeFromPlaylist(QString key, qint64 playlistItemId) override;
    QCoro::Task<> movePlaylistItem(QString key, qint64 playlistItemId, std::optional<qint64> afterItemId) override;
    // Through the playlist update; where the server has none, through the playlist's own record.
    QCoro::Task<> renamePlaylist(QString key, QString title) override;
    // Administrators only: offered once the user's rights are read and allow it (see learnRights).
    QCoro::Task<> setPlaylistArt(QString key, QByteArray jpeg) override;
    bool canSetPlaylistArt() const override { return administrator_.load() != 0; }
    // Reads once whether the signed-in user is an administrator ("Policy.IsAdministrator" of the user);
    // unknown after a failure, and asked again next time. Never fails. The playlist list and the search
    // read it, so the menus of the playlists they give know it.
    QCoro::Task<> learnRights();
    // 1 administrator, 0 ordinary user, -1 not known.
    int administrator() const { return administrator_.load(); }
    QCoro::Task<> deletePlaylist(QString key) override;
    QCoro::Task<> scrobble(QString key, CancelToken cancel = {}) override;
    // The first report of a song starts its play session on the server, a later one reports progress,
    // "stopped" ends it (and sends nothing when the server saw no start); a new song ends the session of
    // the one before. Reports go out one at a time.
    // The track's partKey may carry this server's tag: the server hears its own media source id.
    QCoro::Task<> timeline(Track track, QString state, qint64 positionMs, CancelToken cancel = {}) override;
    std::optional<QUrl> artUrl(std::optional<QString> thumb, int px) const override;
    std::optional<QUrl> partUrl(QString partKey) const override;
    // partUrl(partKey): the file is always streamed as stored.
    QCoro::Task<std::optional<QUrl>> streamUrl(QString ratingKey, QString partKey) override;
    // The folder paths (administrators only) are not asked of an ordinary user.
    QCoro::Task<QList<MusicSection>> musicSections() override;

    // Sign-in. Neither needs nor changes the record's token; answers are never cached.
    QCoro::Task<JellyfinLogin> login(QString user, QString password);
    QCoro::Task<JellyfinLogin> loginWithKey(QString key);
    // Whether the address answers as a Jellyfin server; never fails.
    QCoro::Task<bool> probe();

    // The request layer.
    // "MediaBrowser" with Client, Device, DeviceId, Version and, for a non-empty token, Token.
    QByteArray authorization(const QString &token) const;
    // The same for any device name; each value percent-encoded, the quotes and commas around them not.
    static QByteArray authorizationFor(const QString &device, const QString &deviceId, const QString &token);
    // The Device the header names: the computer's name, so that a listener tells two computers apart in
    // the server's device list, without control characters; `fallback` when nothing is left.
    static QString deviceFrom(const QString &hostName, const QString &fallback);
    // GET-style request with "Accept" and the authorization header; `token` absent: the record's.
    HttpRequest request(const QUrl &url, const QByteArray &method, std::optional<QString> token = std::nullopt) const;
    // The server's address followed by `path` (which starts with "/"), with the query items added.
    // Throws PlainError "Bad Jellyfin address" when that is not an address on the server's own origin.
    QUrl url(const QString &path, const Query &query = {}) const;
    QCoro::Task<JList> get(QString path, Query query, CancelToken cancel = CancelToken());
    // The same answer read straight into records by `read`: no list of items is held beside them.
    // For JItem, Album, Track and Artist.
    template <typename T>
    QCoro::Task<JList::Of<T>> getAs(QString path, Query query, JList::Read<T> read, CancelToken cancel = CancelToken());
    // A JSON body goes out as application/json; without one, an empty body (none for DELETE).
    QCoro::Task<QByteArray> send(QByteArray method, QString path, Query query,
                                 std::optional<QJsonObject> body = std::nullopt, bool neverCache = false,
                                 CancelToken cancel = {});
    // The standard item query, then `extra`.
    Query standard(const QString &type, std::optional<QString> parent = std::nullopt,
                   std::optional<qint64> start = std::nullopt, std::optional<qint64> limit = std::nullopt,
                   const Query &extra = {}) const;
    // Every item of a type in every section, in pages of 1000, each read by `read`. For Album.
    template <typename T>
    QCoro::Task<QList<T>> pooled(QString type, Query extra, JList::Read<T> read);
    // At most `count` items of a type from each section, sections concatenated.
    QCoro::Task<QList<JItem>> first(QString type, Query extra, qint64 count);

    // "SortBy" and "SortOrder" for a sort text in the Plex syntax; `tracks` only for the songs list.
    static Query sortParams(const QString &sort, bool tracks);
    // The server index that puts the entry at `from` just after the one at `after` (front when absent),
    // positions taken from the caller's listing.
    static qint64 moveIndex(qint64 from, std::optional<qint64> after);
    // "DirectPlay" for the file as stored (a "static" address), else "DirectStream".
    static QString playMethodOf(const std::optional<QUrl> &address);

private:
    using PlayReport = JellyfinPlaySessions::Report;
    static QString newPlaySession();
    // `paused` present for a start or progress report, absent for a stop report.
    QJsonObject reportBody(const PlayReport &r, std::optional<bool> paused) const;
    // True when the server took it; failures are dropped.
    QCoro::Task<bool> postReport(QString path, QJsonObject body, CancelToken cancel);
    QCoro::Task<QList<JItem>> entries(QString key);
    QCoro::Task<QString> entryId(QString key, qint64 position);
    QCoro::Task<JellyfinLogin> signIn(HttpRequest request, bool byKey, QString typedUser);
    // Runs `edit` once no other edit of the playlist `key` is running.
    QCoro::Task<> serialised(QString key, std::function<QCoro::Task<>()> edit);
    QCoro::Task<QList<Artist>> searchArtists(QString query, CancelToken cancel);
    QCoro::Task<QList<JItem>> searchItems(QString type, QString query, CancelToken cancel);
    std::shared_ptr<JellyfinClient> keep();

    Http *const http_;
    Settings *const settings_;
    const MediaServer server_;
    int requestTimeoutMs_ = requestTimeoutMs;
    qint64 maxListed_ = maxListedItems;
    std::mutex editLocksMutex_; // guards editLocks_
    QHash<QString, std::shared_ptr<AsyncLock>> editLocks_;
    const std::shared_ptr<JellyfinPlaySessions::Session> session_;
    std::atomic<int> administrator_{-1};
};
