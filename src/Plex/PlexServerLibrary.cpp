// PlexServer: library queries (listings in pages, windows over the sections, selections, search, levels).
#include "Core/HttpError.h"
#include "Core/NotSignedIn.h"
#include "Core/OnPool.h"
#include "Core/PlainError.h"
#include "Plex/ListingPager.h"
#include "Plex/PlexServer.h"

#include <QRandomGenerator>
#include <QCoro/QCoroFuture>
#include <algorithm>

namespace {

constexpr qint64 kPage = 1000;
constexpr int kSearchLimit = 12;
// A page read ahead and not asked for within this time is fetched again: the library may have changed.
constexpr qint64 kAheadMs = 10000;
// How many pages a listing walking in order has asked for before it needs them.
constexpr size_t kAheadPages = 4;
const QString kType = QStringLiteral("type");
const QString kSort = QStringLiteral("sort");

QString sectionAll(const QString &section) {
    return QStringLiteral("/library/sections/") + PlexServer::segment(section) + QStringLiteral("/all");
}

QString metadataPath(const QString &key) { return QStringLiteral("/library/metadata/") + PlexServer::segment(key); }

qint64 totalOf(const MediaContainer &c) { return c.totalSize.value_or(c.size); }

// What tells one listed item from another: a playlist may hold the same song twice.
size_t itemKey(const PlexItem &i) { return qHashMulti(0, i.ratingKey, i.playlistItemID.value_or(-1)); }

template <typename T, typename F>
QList<T> convert(const QList<PlexItem> &items, F f) {
    QList<T> out;
    out.reserve(items.size());
    for (const PlexItem &i : items)
        out.push_back((i.*f)());
    return out;
}

QList<Track> tracksOf(const QList<PlexItem> &items) { return convert<Track>(items, &PlexItem::toTrack); }
QList<Album> albumsOf(const QList<PlexItem> &items) { return convert<Album>(items, &PlexItem::toAlbum); }

template <typename T>
QList<T> shuffledFirst(QList<T> list, int count) {
    std::shuffle(list.begin(), list.end(), *QRandomGenerator::global());
    if (list.size() > count)
        list.resize(std::max(0, count));
    return list;
}

const PlexHub *hubOf(const MediaContainer &c, QStringView type) {
    for (const PlexHub &h : c.hubs)
        if (h.type == type)
            return &h;
    return nullptr;
}

} // namespace

QCoro::Task<QList<PlexItem>> PlexServer::all(QString path, Query query) {
    QList<PlexItem> out;
    ListingPager pager(maxListed_, server_.name);
    co_await readAll(std::move(path), std::move(query), pager, out, [](PlexItem &&i) { return std::move(i); });
    co_return out;
}

template <typename T, typename Make>
QCoro::Task<> PlexServer::readAll(QString path, Query query, ListingPager &pager, QList<T> &out, Make make) {
    const auto alive = keep();
    // A page as the pool leaves it: its records and what the pager asks of it.
    struct Page {
        QList<T> records;
        qint64 received = 0, total = 0;
        size_t signature = 0;
    };
    QCoro::Task<QByteArray> body = fetch(path, query, pager.next(), kPage);
    bool full = false; // the last page was as long as asked
    for (;;) {
        const QByteArray bytes = co_await std::move(body);
        const qint64 start = pager.next();
        // Once the total is known and pages come whole, the next page travels while this one decodes;
        // never one past the bound.
        const bool ahead = full && pager.mayAskAhead(start + kPage, kPage);
        if (ahead)
            body = fetch(path, query, start + kPage, kPage);
        // The items become records where they decode: a raw item is several times the record it makes,
        // and a whole library of them would be held until the last page.
        QCoro::Task<std::optional<Page>> decoding = onPool([bytes, make]() -> std::optional<Page> {
            std::optional<MediaContainer> c = readContainer(bytes);
            if (!c)
                return std::nullopt;
            Page p{{}, c->metadata.size(), totalOf(*c), ListingPager::signature(c->metadata, itemKey)};
            p.records.reserve(c->metadata.size());
            for (PlexItem &i : c->metadata)
                p.records.push_back(make(std::move(i)));
            return p;
        });
        std::optional<Page> page = co_await std::move(decoding);
        if (!page)
            throw unreadable();
        full = page->received == kPage;
        // The server's total only says where the listing ends: room is never taken on its word.
        if (!pager.takeSigned(out, std::move(page->records), page->total, page->signature))
            break;
        if (!ahead || pager.next() != start + kPage)
            body = fetch(path, query, pager.next(), kPage);
    }
}

template <typename T>
QCoro::Task<QList<T>> PlexServer::pooled(Query query, T (PlexItem::*make)() const) {
    QList<T> out;
    // One bound over every section's listing.
    ListingPager pager(maxListed_, server_.name);
    for (const QString &section : server_.sections) {
        pager.restart();
        co_await readAll(sectionAll(section), query, pager, out, [make](PlexItem &&i) { return (i.*make)(); });
    }
    co_return out;
}

QCoro::Task<std::pair<QList<PlexItem>, qint64>> PlexServer::pooledPage(Query query, qint64 start, qint64 size) {
    const QStringList sections = server_.sections;
    if (sections.isEmpty())
        co_return std::pair<QList<PlexItem>, qint64>{};
    if (sections.size() == 1) {
        MediaContainer c = co_await get(sectionAll(sections.front()), query, start, size);
        const qint64 total = totalOf(c);
        co_return std::pair{std::move(c.metadata), total};
    }
    QList<PlexItem> items;
    qint64 offset = 0;
    for (const QString &section : sections) {
        // Every section is counted, also after the window is full, so the total is the whole pool's.
        const qint64 total = totalOf(co_await get(sectionAll(section), query, 0, 0));
        const qint64 local = std::max<qint64>(0, start + items.size() - offset);
        if (items.size() < size && local < total) {
            MediaContainer c = co_await get(sectionAll(section), query, local, size - items.size());
            items.append(std::move(c.metadata));
        }
        offset = ListingPager::sum(offset, total);
    }
    co_return std::pair{std::move(items), offset};
}

QCoro::Task<QList<PlexItem>> PlexServer::perSection(Query query, qint64 size) {
    QList<PlexItem> out;
    for (const QString &section : server_.sections) {
        MediaContainer c = co_await get(sectionAll(section), query, 0, size);
        out.append(std::move(c.metadata));
    }
    co_return out;
}

QCoro::Task<QList<Artist>> PlexServer::artists(QString sort) {
    const auto alive = keep();
    const Query q{{kType, 8}, {kSort, sort}};
    co_return co_await pooled(q, &PlexItem::toArtist);
}

QCoro::Task<QList<Album>> PlexServer::albums(QString sort) {
    const auto alive = keep();
    const Query q{{kType, 9}, {kSort, sort}};
    co_return co_await pooled(q, &PlexItem::toAlbum);
}

QCoro::Task<QList<Album>> PlexServer::recentlyAdded(int count) {
    const auto alive = keep();
    const Query q{{kType, 9}, {kSort, "addedAt:desc"}};
    co_return albumsOf(co_await perSection(q, count));
}

QCoro::Task<QList<Album>> PlexServer::recentlyPlayed(int count) {
    const auto alive = keep();
    const Query q{{kType, 9}, {kSort, "lastViewedAt:desc"}, {"viewCount>>", 0}};
    co_return albumsOf(co_await perSection(q, count));
}

QCoro::Task<QList<Track>> PlexServer::recentlyAddedTracks(int count) {
    const auto alive = keep();
    const Query q{{kType, 10}, {kSort, "addedAt:desc"}};
    co_return tracksOf(co_await perSection(q, count));
}

QCoro::Task<QList<Album>> PlexServer::randomAlbums(int count) {
    const auto alive = keep();
    const Query q{{kType, 9}, {kSort, "random"}};
    co_return shuffledFirst(albumsOf(co_await perSection(q, count)), count);
}

QCoro::Task<TracksPage> PlexServer::tracksPage(qint64 start, int size, QString sort) {
    const auto alive = keep();
    const Query q{{kType, 10}, {kSort, sort}};
    if (server_.sections.size() != 1 || size <= 0 || start < 0) {
        auto [items, total] = co_await pooledPage(q, start, size);
        co_return TracksPage{tracksOf(items), total};
    }
    const QString path = sectionAll(server_.sections.front());
    const PageKey key{sort, start, size};
    const bool inOrder = walkNext_ == key;
    std::optional<QCoro::Task<TracksPage>> early;
    if (inOrder && !ahead_.empty() && ahead_.front().key == key && ahead_.front().age.elapsed() < kAheadMs) {
        early = std::move(ahead_.front().page);
        ahead_.pop_front();
    } else {
        ahead_.clear();
    }
    // A listing walking its pages in order gets the next ones fetched and decoded beside this one.
    const PageKey next{sort, start + size, size};
    if (inOrder) {
        for (qint64 at = ahead_.empty() ? next.start : ahead_.back().key.start + size;
             ahead_.size() < kAheadPages && at < walkTotal_; at += size) {
            ahead_.push_back(PageAhead{PageKey{sort, at, size}, QElapsedTimer(), listedTracks(path, q, at, size)});
            ahead_.back().age.start();
        }
    }
    TracksPage page;
    bool listed = false;
    if (early) {
        try {
            page = co_await std::move(*early);
            listed = true;
        } catch (const std::exception &) {
            // asked again below: the early request's failure may have passed
        }
    }
    if (!listed)
        page = co_await listedTracks(path, q, start, size);
    walkNext_ = next;
    walkTotal_ = page.total;
    co_return page;
}

QCoro::Task<TracksPage> PlexServer::listedTracks(QString path, Query query, qint64 start, qint64 size) {
    const auto alive = keep();
    co_return co_await decodedTracks(co_await fetch(std::move(path), std::move(query), start, size));
}

QCoro::Task<TracksPage> PlexServer::decodedTracks(QByteArray body) {
    // The songs are made on the pool too: a thousand of them are more than a frame's work. Handed over by
    // move: a page shared with a future would be copied song by song at its first change.
    QCoro::Task<std::optional<TracksPage>> decoding = onPool([body = std::move(body)] { return readTracks(body); });
    std::optional<TracksPage> page = co_await std::move(decoding);
    if (!page)
        throw unreadable();
    co_return std::move(*page);
}

QCoro::Task<QList<Track>> PlexServer::randomTracks(int count) {
    const auto alive = keep();
    if (server_.sections.isEmpty())
        co_return QList<Track>();
    const qint64 share = count / server_.sections.size() + 1;
    const Query q{{kType, 10}, {kSort, "random"}};
    co_return shuffledFirst(tracksOf(co_await perSection(q, share)), count);
}

QCoro::Task<std::optional<Album>> PlexServer::album(QString key) {
    const auto alive = keep();
    const MediaContainer c = co_await get(metadataPath(key), {});
    if (c.metadata.isEmpty())
        co_return std::nullopt;
    co_return c.metadata.front().toAlbum();
}

QCoro::Task<QList<Track>> PlexServer::albumTracks(QString key) {
    const auto alive = keep();
    co_return tracksOf((co_await get(metadataPath(key) + QStringLiteral("/children"), {})).metadata);
}

QCoro::Task<QList<Album>> PlexServer::artistAlbums(QString key) {
    const auto alive = keep();
    const Query q{{kType, 9}, {"artist.id", key}};
    co_return co_await pooled(q, &PlexItem::toAlbum);
}

QCoro::Task<QList<ServerGenre>> PlexServer::genres() {
    const auto alive = keep();
    // The genres of each section's albums.
    QList<ServerGenre> out;
    for (const QString &section : server_.sections) {
        // The query is built outside co_await: g++ 12 cannot keep an initializer list's array in a frame.
        Query albumsOnly{{kType, 9}};
        const MediaContainer c = co_await get(
            QStringLiteral("/library/sections/") + segment(section) + QStringLiteral("/genre"), std::move(albumsOnly));
        for (const PlexDirectory &d : c.directories)
            ServerGenre::addOnce(out, ServerGenre{d.key, d.title});
    }
    co_return out;
}

QCoro::Task<QList<Album>> PlexServer::genreAlbums(QString key) {
    const auto alive = keep();
    const Query q{{kType, 9}, {QStringLiteral("genre"), key}, {kSort, QStringLiteral("titleSort")}};
    co_return co_await pooled(q, &PlexItem::toAlbum);
}

QCoro::Task<QList<Track>> PlexServer::artistTracks(QString key) {
    const auto alive = keep();
    co_return tracksOf((co_await get(metadataPath(key) + QStringLiteral("/allLeaves"), {})).metadata);
}

QCoro::Task<std::optional<PlexItem>> PlexServer::track(QString key) {
    MediaContainer c = co_await get(metadataPath(key), {});
    if (c.metadata.isEmpty())
        co_return std::nullopt;
    co_return std::move(c.metadata.front());
}

QCoro::Task<QList<Track>> PlexServer::searchTracks(QString query) {
    const auto alive = keep();
    QList<Track> out;
    for (const QString &section : server_.sections) {
        const Query q{{kType, 10}, {"query", query}};
        const QString path = QStringLiteral("/library/sections/") + segment(section) + QStringLiteral("/search");
        const MediaContainer c = co_await get(path, q);
        out.append(tracksOf(c.metadata));
    }
    co_return out;
}

QCoro::Task<std::optional<QList<float>>> PlexServer::loudness(QString key, int samples) {
    const auto alive = keep();
    const std::optional<PlexItem> item = co_await track(key);
    if (!item || item->media.isEmpty() || item->media.front().parts.isEmpty())
        co_return std::nullopt;
    const QList<PlexStream> &streams = item->media.front().parts.front().streams;
    const auto audio =
        std::find_if(streams.begin(), streams.end(), [](const PlexStream &s) { return s.streamType == 2; });
    if (audio == streams.end())
        co_return std::nullopt;

    MediaContainer c;
    bool refused = false;
    try {
        const Query q{{"subsample", samples}};
        c = co_await get(QStringLiteral("/library/streams/") + QString::number(audio->id) + QStringLiteral("/levels"),
                         q);
    } catch (const HttpError &) {
        refused = true; // the server offers no levels for this song
    }
    if (refused || c.levels.isEmpty())
        co_return std::nullopt;
    QList<float> levels;
    levels.reserve(c.levels.size());
    for (const PlexLevel &l : c.levels)
        levels.push_back(l.v);
    co_return levels;
}

QCoro::Task<SearchResults> PlexServer::search(QString query) {
    const auto alive = keep();
    Query items{{"query", query}, {"limit", kSearchLimit}};
    if (server_.sections.size() == 1)
        items.emplace_back(QStringLiteral("sectionId"), server_.sections.front());
    const MediaContainer c = co_await get(QStringLiteral("/hubs/search"), items);
    SearchResults r;
    if (const PlexHub *h = hubOf(c, u"artist"))
        r.artists = convert<Artist>(h->metadata, &PlexItem::toArtist);
    if (const PlexHub *h = hubOf(c, u"album"))
        r.albums = albumsOf(h->metadata);
    if (const PlexHub *h = hubOf(c, u"track"))
        r.tracks = tracksOf(h->metadata);
    if (const PlexHub *h = hubOf(c, u"playlist"))
        for (const PlexItem &i : h->metadata)
            if (i.playlistType == u"audio")
                r.playlists << i.toPlaylist();
    co_return r;
}
