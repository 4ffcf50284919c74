#pragma once
// The client of one Plex Media Server: request layer, library queries, playlists, play reports and
// media addresses. The asynchronous calls run on the GUI thread (they go through Http, whose network
// manager lives there); server(), url(), artUrl() and partUrl() may be called from any thread.
// Owners keep it in a std::shared_ptr: every call in flight then holds on to the object until it ends.
#include "Core/HttpRequest.h"
#include "Core/PlainError.h"
#include "Core/QueryItem.h"
#include "Core/SingleFlight.h"
#include "Plex/MediaContainer.h"
#include "Plex/MediaSource.h"
#include "Plex/PlexPin.h"
#include "Plex/PlexResource.h"
#include "Plex/PlexUser.h"
#include <QElapsedTimer>
#include <deque>

#include <memory>
#include <mutex>
#include <vector>

class Http;
class ListingPager;
class Settings;

class PlexServer final : public MediaSource, public std::enable_shared_from_this<PlexServer> {
public:
    // Built in a statement of its own inside coroutines: g++ 12 cannot keep a braced list alive
    // across a co_await in the same expression.
    using Query = std::vector<QueryItem>;

    // The device model and OS version come from this machine.
    PlexServer(Http *http, Settings *settings, MediaServer server);
    PlexServer(Http *http, Settings *settings, MediaServer server, QString model, QString osVersion);

    // Every request waits this long without progress; the stream decision is bounded as a whole.
    static constexpr int requestTimeoutMs = 60000;
    static constexpr int decisionTimeoutMs = 8000;
    // Tests shorten both.
    void setTimeouts(int requestMs, int decisionMs);
    // Tests lower the listing bound (maxListedItems) before the first call.
    void setMaxListedItems(qint64 count) { maxListed_ = count; }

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
    QCoro::Task<std::optional<QList<float>>> loudness(QString key, int samples) override;
    QCoro::Task<SearchResults> search(QString query) override;
    QCoro::Task<QList<Playlist>> playlists(QString sort) override;
    QCoro::Task<QList<Track>> playlistTracks(QString key) override;
    QCoro::Task<std::optional<Playlist>> createPlaylist(QString title, QStringList trackKeys) override;
    QCoro::Task<> addToPlaylist(QString key, QStringList trackKeys) override;
    QCoro::Task<> removeFromPlaylist(QString key, qint64 playlistItemId) override;
    QCoro::Task<> movePlaylistItem(QString key, qint64 playlistItemId, std::optional<qint64> afterItemId) override;
    QCoro::Task<> renamePlaylist(QString key, QString title) override;
    QCoro::Task<> setPlaylistArt(QString key, QByteArray jpeg) override;
    QCoro::Task<> deletePlaylist(QString key) override;
    QCoro::Task<> scrobble(QString key, CancelToken cancel = {}) override;
    QCoro::Task<> timeline(Track track, QString state, qint64 positionMs, CancelToken cancel = {}) override;
    std::optional<QUrl> artUrl(std::optional<QString> thumb, int px) const override;
    std::optional<QUrl> partUrl(QString partKey) const override;
    QCoro::Task<std::optional<QUrl>> streamUrl(QString ratingKey, QString partKey) override;
    QCoro::Task<QList<MusicSection>> musicSections() override;

    // The request layer.
    // A request with the client headers in their fixed order; the token only when asked for and known.
    HttpRequest request(const QUrl &url, bool withToken, const QByteArray &method) const;
    // The server's address followed by `path` (which starts with "/"), with the query items added.
    // Throws PlainError "Bad Plex address" when that does not form an address on the server's own
    // scheme, host and port.
    QUrl url(const QString &path, const Query &query = {}) const;
    // Paging headers only when given. A blank body is an empty container; anything else must decode.
    QCoro::Task<MediaContainer> get(QString path, Query query, std::optional<qint64> start = std::nullopt,
                                    std::optional<qint64> size = std::nullopt);
    // Every 2xx is a success; an answer that is not a JSON object reads as an empty container.
    QCoro::Task<MediaContainer> send(QByteArray method, QString path, Query query);
    // The server's identifier as it reports it; needs no token and sends none.
    QCoro::Task<QString> machineId();
    // The identifier kept for playlist URIs: the record's, or the one fetched once.
    QString machine() const;

    // Plex account sign-in, at the account service (the record is not used). No answer enters the
    // offline cache: they carry tokens.
    QCoro::Task<PlexPin> createPin();
    QCoro::Task<PlexPin> createStrongPin();
    QCoro::Task<PlexPin> checkPin(qint64 id);
    // The sign-in page at which the listener approves a strong PIN's code; nothing when it cannot be formed.
    std::optional<QUrl> authUrl(const QString &code) const;
    // The token header is sent as given, even when empty.
    QCoro::Task<PlexUser> user(QString token);
    // The account's resources that provide "server", in the service's order.
    QCoro::Task<QList<PlexResource>> resources(QString token);

    // Connection choice.
    // The connections' addresses, local direct first, then remote direct, then relayed; trimmed of "/".
    static QStringList ranked(const PlexResource &resource);
    // The earliest of `urls` (trimmed of "/") whose "/identity" answers 200 with `machineId`, once every
    // probe has ended; each is bounded by `timeout` seconds. Probes carry no token, and an empty
    // `machineId` matches nothing. Never throws.
    QCoro::Task<std::optional<QString>> firstAlive(QStringList urls, QString machineId, double timeout);
    // Whether `url` answers its library list for `token` with a 2xx status. Never throws.
    QCoro::Task<bool> probe(QString url, QString token);

    // A song page read straight into songs (and the listing's total), as readContainer() and then
    // PlexItem::toTrack() would read it; absent as for readContainer(). Any thread.
    static std::optional<TracksPage> readTracks(const QByteArray &body);

    // The error for an answer that does not decode.
    static PlainError unreadable();

    // A key as one path segment: every byte but letters, digits and "-._~" percent-encoded.
    static QString segment(const QString &key);

    const QString &model() const { return model_; }
    const QString &osVersion() const { return osVersion_; }

private:
    QCoro::Task<QList<PlexItem>> all(QString path, Query query);
    // Every page of one listing into `out`, as `pager` walks it, each item made into a record by `make`
    // on the pool as its page decodes.
    template <typename T, typename Make>
    QCoro::Task<> readAll(QString path, Query query, ListingPager &pager, QList<T> &out, Make make);
    // Every section's listing, as records made by `make` (PlexItem::toAlbum, ...).
    template <typename T>
    QCoro::Task<QList<T>> pooled(Query query, T (PlexItem::*make)() const);
    QCoro::Task<std::pair<QList<PlexItem>, qint64>> pooledPage(Query query, qint64 start, qint64 size);
    // `size` items from the start of each section's listing, sections concatenated.
    QCoro::Task<QList<PlexItem>> perSection(Query query, qint64 size);
    QCoro::Task<std::optional<PlexItem>> track(QString key);
    QCoro::Task<QString> knownMachine();
    QCoro::Task<QString> fetchMachine();
    QCoro::Task<QString> libraryUri(QStringList keys);
    HttpRequest accountRequest(const QString &pathAndQuery, const QByteArray &method) const;
    QCoro::Task<PlexPin> newPin(bool strong);
    QCoro::Task<bool> identifies(QString url, QString machineId, int timeoutMs);
    // A play report: never cached, never failing.
    QCoro::Task<> report(QString path, Query query, CancelToken cancel);

    // The server's address without leading and trailing "/", and the address it parses to (absent
    // when it is not an http(s) address with a host).
    QString baseText() const;
    std::optional<QUrl> base() const;
    // `path` after the base address, or absent when the result leaves the server's origin.
    std::optional<QUrl> joined(const QString &path) const;
    MediaContainer decode(const QByteArray &body) const;
    // The body of a GET, with paging headers when given.
    QCoro::Task<QByteArray> fetch(QString path, Query query, std::optional<qint64> start, std::optional<qint64> size);
    // A body decoded on the pool: a page of a thousand songs takes tens of milliseconds, too long for a frame.
    QCoro::Task<MediaContainer> decodedOnPool(QByteArray body);
    QCoro::Task<TracksPage> decodedTracks(QByteArray body);
    QCoro::Task<TracksPage> listedTracks(QString path, Query query, qint64 start, qint64 size);
    // Any thread. A blank body is an empty container; absent when the body does not decode.
    static std::optional<MediaContainer> readContainer(const QByteArray &body);
    std::shared_ptr<PlexServer> keep();

    // Song pages asked for in order: the next few pages are fetched and decoded beside this one, so the
    // decoding of several pages runs at once on the pool.
    struct PageKey {
        QString sort;
        qint64 start = 0;
        qint64 size = 0;
        bool operator==(const PageKey &) const = default;
    };
    struct PageAhead {
        PageKey key;
        QElapsedTimer age;
        QCoro::Task<TracksPage> page;
    };
    std::deque<PageAhead> ahead_;     // GUI thread; in page order
    std::optional<PageKey> walkNext_; // the page after the last one listed
    qint64 walkTotal_ = 0;

    Http *const http_;
    Settings *const settings_;
    const MediaServer server_;
    const QString model_;
    const QString osVersion_;
    int requestTimeoutMs_ = requestTimeoutMs;
    int decisionTimeoutMs_ = decisionTimeoutMs;
    qint64 maxListed_ = maxListedItems;
    mutable std::mutex machineLock_; // guards machine_ only
    QString machine_;
    SingleFlight<QString> machineFetch_;
};
