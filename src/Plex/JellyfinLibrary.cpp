// JellyfinClient: library queries.
#include "Plex/JellyfinClient.h"
#include "Plex/ListingPager.h"

#include <QRandomGenerator>
#include <algorithm>
#include <functional>
#include <random>
#include <type_traits>

namespace {

// Item types and the listing path shared by the queries below. In built and the helpers after it a
// parameter named items hides this path, so a request has to be made outside them.
const QString items = QStringLiteral("/Items");
const QString audio = QStringLiteral("Audio");
const QString musicAlbum = QStringLiteral("MusicAlbum");
const QString playlist = QStringLiteral("Playlist");

// Shuffles the whole list before cutting it, so that with several sections the kept entries come
// from all of them by chance; cutting first would favour the section listed first. The list is
// taken by value, so the caller's copy keeps its order. A list shorter than count comes back
// whole.
template <typename T>
QList<T> shuffledFirst(QList<T> list, int count) {
    std::shuffle(list.begin(), list.end(), *QRandomGenerator::global());
    // A negative count passes this test too; qMax turns it into 0, because resize needs a size
    // that is not negative.
    if (list.size() > count)
        list.resize(qMax(0, count));
    return list;
}

// Every item through one of the record builders.
template <typename Build>
auto built(const QList<JItem> &items, Build build) {
    // The element type follows from what build returns. std::invoke accepts a lambda as well as a
    // pointer to a member function such as &JItem::toAlbum, so both kinds of caller below share
    // this loop.
    QList<std::invoke_result_t<Build, const JItem &>> out;
    out.reserve(items.size());
    for (const JItem &i : items)
        out.push_back(std::invoke(build, i));
    return out;
}

QList<Track> tracksOf(const QList<JItem> &items) {
    return built(items, [](const JItem &i) { return i.toTrack(); });
}
QList<Album> albumsOf(const QList<JItem> &items) { return built(items, &JItem::toAlbum); }
QList<Artist> artistsOf(const QList<JItem> &items) { return built(items, &JItem::toArtist); }

} // namespace

// Turns a text such as "year:desc" into SortBy=ProductionYear,SortName and SortOrder=Descending.
// The first comma-separated key picks the field, while ":desc" anywhere in the text sets the
// direction. An empty text gives an empty key and so ends as SortName, Ascending.
JellyfinClient::Query JellyfinClient::sortParams(const QString &sort, bool tracks) {
    const bool descending = sort.contains(QLatin1String(":desc"));
    QString key = sort.split(u',', Qt::SkipEmptyParts).value(0);
    key.remove(QLatin1String(":desc"));
    // Built once, on the first call. Where a value names several fields, the later ones order the
    // items that are equal in the first, so albums of one year come by name.
    static const QHash<QString, QString> table{
        {QStringLiteral("addedAt"), QStringLiteral("DateCreated")},
        {QStringLiteral("updatedAt"), QStringLiteral("DateCreated")},
        {QStringLiteral("lastViewedAt"), QStringLiteral("DatePlayed")},
        {QStringLiteral("viewCount"), QStringLiteral("PlayCount")},
        {QStringLiteral("userRating"), QStringLiteral("CommunityRating")},
        {QStringLiteral("year"), QStringLiteral("ProductionYear,SortName")},
        {QStringLiteral("originallyAvailableAt"), QStringLiteral("PremiereDate,SortName")},
        {QStringLiteral("duration"), QStringLiteral("Runtime")},
        {QStringLiteral("random"), QStringLiteral("Random")},
        {QStringLiteral("album.titleSort"), QStringLiteral("Album,ParentIndexNumber,IndexNumber")},
    };
    // The artist order depends on the listing, so it stays out of the table: songs go on by album,
    // disc and track number, albums by year. Keys the table lacks, "titleSort" among them, fall
    // back to SortName.
    QString by;
    if (key == QLatin1String("artist.titleSort"))
        by = tracks ? QStringLiteral("AlbumArtist,Album,ParentIndexNumber,IndexNumber")
                    : QStringLiteral("AlbumArtist,ProductionYear");
    else
        by = table.value(key, QStringLiteral("SortName"));
    return {{QStringLiteral("SortBy"), by},
            {QStringLiteral("SortOrder"), descending ? QStringLiteral("Descending") : QStringLiteral("Ascending")}};
}

// One request per section, appended in the order of server_.sections. The sort therefore holds
// within a section, not across the joined list.
QCoro::Task<QList<Artist>> JellyfinClient::artists(QString sort) {
    // The shared pointer lives in the coroutine's frame, so the client and its server_ outlast
    // each co_await even when the owner lets go meanwhile. The other queries hold one for the same
    // reason.
    const auto self = keep();
    QList<Artist> out;
    for (const QString &section : server_.sections) {
        Query q{{QStringLiteral("userId"), server_.userId},
                {QStringLiteral("ParentId"), section},
                {QStringLiteral("Fields"), QStringLiteral("SortName")}};
        const Query s = sortParams(sort, false);
        q.insert(q.end(), s.begin(), s.end());
        JList::Of<Artist> page =
            co_await getAs<Artist>(QStringLiteral("/Artists/AlbumArtists"), std::move(q), &JItem::artistFromJson);
        out.append(std::move(page.items));
    }
    co_return out;
}

QCoro::Task<QList<Album>> JellyfinClient::albums(QString sort) {
    const auto self = keep();
    co_return co_await pooled<Album>(musicAlbum, sortParams(sort, false), &JItem::albumFromJson);
}

// first takes count items from each section, so with two sections and a count of 20 up to 40
// albums come back, those of the first section in front.
QCoro::Task<QList<Album>> JellyfinClient::recentlyAdded(int count) {
    const auto self = keep();
    const Query extra{{QStringLiteral("SortBy"), QStringLiteral("DateCreated")},
                      {QStringLiteral("SortOrder"), QStringLiteral("Descending")}};
    co_return albumsOf(co_await first(musicAlbum, extra, count));
}

// Derives albums from played songs: the latest songs are read, their distinct album ids collected
// in that order, then the albums fetched by id in a second request.
QCoro::Task<QList<Album>> JellyfinClient::recentlyPlayed(int count) {
    const auto self = keep();
    const Query extra{{QStringLiteral("SortBy"), QStringLiteral("DatePlayed")},
                      {QStringLiteral("SortOrder"), QStringLiteral("Descending")},
                      {QStringLiteral("Filters"), QStringLiteral("IsPlayed")}};
    // Several recent songs often share an album, so four times as many are asked for: a count of
    // 10 reads up to 40 songs per section. Fewer albums than count can still result. Widening to
    // qint64 first keeps the product from overflowing int.
    const QList<JItem> songs = co_await first(audio, extra, qint64(count) * 4);
    QStringList ids;
    for (const JItem &s : songs) {
        if (ids.size() >= count)
            break;
        // Songs without an album are passed over, and an album already listed keeps the place of
        // its most recent song.
        if (s.albumId && !ids.contains(*s.albumId))
            ids.push_back(*s.albumId);
    }
    // With no ids there is nothing to look up, so the second request is not sent.
    if (ids.isEmpty())
        co_return QList<Album>();
    Query q{{QStringLiteral("userId"), server_.userId},
            {QStringLiteral("Ids"), ids.join(u',')},
            {QStringLiteral("Fields"), QString::fromLatin1(standardFields)}};
    const JList found = co_await get(items, std::move(q));
    QList<Album> out;
    // Walks the ids rather than the answer, which restores the play order whatever order the
    // server replied in. An id the server did not return is left out.
    for (const QString &id : ids) {
        const auto it =
            std::find_if(found.items.begin(), found.items.end(), [&](const JItem &i) { return i.id == id; });
        if (it != found.items.end())
            out.push_back(it->toAlbum());
    }
    co_return out;
}

QCoro::Task<QList<Track>> JellyfinClient::recentlyAddedTracks(int count) {
    const auto self = keep();
    const Query extra{{QStringLiteral("SortBy"), QStringLiteral("DateCreated")},
                      {QStringLiteral("SortOrder"), QStringLiteral("Descending")}};
    co_return tracksOf(co_await first(audio, extra, count));
}

// Each section gives up to count random albums; the shuffle mixes the sections and the cut brings
// the total down to count.
QCoro::Task<QList<Album>> JellyfinClient::randomAlbums(int count) {
    const auto self = keep();
    const Query extra{{QStringLiteral("SortBy"), QStringLiteral("Random")},
                      {QStringLiteral("SortOrder"), QStringLiteral("Ascending")}};
    co_return shuffledFirst(albumsOf(co_await first(musicAlbum, extra, count)), count);
}

// Treats the sections as one long list and cuts a page out of it. With sections of 300 and 500
// songs, start 290 and size 50, the first gives its songs from 290 (10 of them), the second starts
// at 290 + 10 - 300 = 0 and gives 40.
QCoro::Task<TracksPage> JellyfinClient::tracksPage(qint64 start, int size, QString sort) {
    const auto self = keep();
    TracksPage out;
    // Songs in the sections already passed, which is the position in the long list where the
    // current section begins.
    qint64 offset = 0;
    const Query sortItems = sortParams(sort, true);
    for (const QString &section : server_.sections) {
        // A limit of 0 asks for the total without items. This runs even once the page is full,
        // because out.total needs the count of every section.
        const JList counted = co_await get(items, standard(audio, section, std::nullopt, 0));
        const qint64 count = counted.total;
        // Where the rest of the page begins inside this section. With start 350 and a first
        // section of 300, that section is skipped since 350 is past its end, and the next is read
        // from 50. The lower bound of 0 covers sections reached after the page is filled, where
        // the difference can be negative.
        const qint64 local = qMax<qint64>(0, start + out.tracks.size() - offset);
        if (out.tracks.size() < size && local < count) {
            JList::Of<Track> page = co_await getAs<Track>(
                items, standard(audio, section, local, size - out.tracks.size(), sortItems), &JItem::trackFromJson);
            out.tracks.append(std::move(page.items));
        }
        // Must follow the computation of local, which needs the offset of this section's start and
        // not of its end.
        offset = ListingPager::sum(offset, count);
    }
    out.total = offset;
    co_return out;
}

QCoro::Task<QList<Track>> JellyfinClient::randomTracks(int count) {
    const auto self = keep();
    const Query extra{{QStringLiteral("SortBy"), QStringLiteral("Random")},
                      {QStringLiteral("SortOrder"), QStringLiteral("Ascending")}};
    // Splits the count over the sections; the added 1 makes up for the remainder the division
    // drops. For 100 songs from 3 sections the share is 34, giving up to 102, which are cut to
    // 100. qMax avoids a division by zero when there are no sections. A section with fewer songs
    // than its share can leave the result short.
    const qint64 share = count / qMax<qsizetype>(1, server_.sections.size()) + 1;
    co_return shuffledFirst(tracksOf(co_await first(audio, extra, share)), count);
}

// Looks the album up through the listing with an id filter, so an unknown key shows as an empty
// list and becomes nullopt.
QCoro::Task<std::optional<Album>> JellyfinClient::album(QString key) {
    const auto self = keep();
    Query q{{QStringLiteral("userId"), server_.userId},
            {QStringLiteral("Ids"), key},
            {QStringLiteral("Fields"), QString::fromLatin1(standardFields)}};
    const JList found = co_await get(items, std::move(q));
    if (found.items.isEmpty())
        co_return std::nullopt;
    co_return found.items.front().toAlbum();
}

QCoro::Task<QList<Track>> JellyfinClient::albumTracks(QString key) {
    const auto self = keep();
    // The album's key is passed as the parent. Disc number comes before track number, and the name
    // settles songs whose numbers are equal.
    Query q = standard(audio, key, std::nullopt, std::nullopt,
                       {{QStringLiteral("SortBy"), QStringLiteral("ParentIndexNumber,IndexNumber,SortName")}});
    JList::Of<Track> found = co_await getAs<Track>(items, std::move(q), &JItem::trackFromJson);
    co_return std::move(found.items);
}

QCoro::Task<QList<ServerGenre>> JellyfinClient::genres() {
    const auto self = keep();
    // The genres of each section's albums.
    QList<ServerGenre> out;
    for (const QString &section : server_.sections) {
        Query q{{QStringLiteral("userId"), server_.userId},
                {QStringLiteral("ParentId"), section},
                {QStringLiteral("IncludeItemTypes"), musicAlbum},
                {QStringLiteral("SortBy"), QStringLiteral("SortName")}};
        const JList found = co_await get(QStringLiteral("/Genres"), std::move(q));
        // A genre can occur in several sections; addOnce merges them into out, so the name order
        // holds within a section's additions only.
        for (const JItem &g : found.items)
            ServerGenre::addOnce(out, ServerGenre{g.id, g.name});
    }
    co_return out;
}

QCoro::Task<QList<Album>> JellyfinClient::genreAlbums(QString key) {
    const auto self = keep();
    Query extra{{QStringLiteral("GenreIds"), key}};
    // "titleSort" has no entry in the table of sortParams and so gives SortName, ascending.
    const Query sort = sortParams(QStringLiteral("titleSort"), false);
    extra.insert(extra.end(), sort.begin(), sort.end());
    co_return co_await pooled<Album>(musicAlbum, std::move(extra), &JItem::albumFromJson);
}

QCoro::Task<QList<Album>> JellyfinClient::artistAlbums(QString key) {
    const auto self = keep();
    // Filters by album artist, while artistTracks filters by ArtistIds; the songs of an artist can
    // therefore include some from albums not listed here.
    Query q = standard(musicAlbum, std::nullopt, std::nullopt, std::nullopt,
                       {{QStringLiteral("AlbumArtistIds"), key},
                        {QStringLiteral("SortBy"), QStringLiteral("ProductionYear,SortName")}});
    JList::Of<Album> found = co_await getAs<Album>(items, std::move(q), &JItem::albumFromJson);
    co_return std::move(found.items);
}

QCoro::Task<QList<Track>> JellyfinClient::artistTracks(QString key) {
    const auto self = keep();
    Query q = standard(audio, std::nullopt, std::nullopt, std::nullopt,
                       {{QStringLiteral("ArtistIds"), key},
                        {QStringLiteral("SortBy"), QStringLiteral("Album,ParentIndexNumber,IndexNumber")}});
    JList::Of<Track> found = co_await getAs<Track>(items, std::move(q), &JItem::trackFromJson);
    co_return std::move(found.items);
}

QCoro::Task<QList<Track>> JellyfinClient::searchTracks(QString query) {
    const auto self = keep();
    Query q = standard(audio, std::nullopt, std::nullopt, std::nullopt,
                       {{QStringLiteral("searchTerm"), query}, {QStringLiteral("Limit"), 50}});
    const JList found = co_await get(items, std::move(q));
    co_return tracksOf(found.items);
}

QCoro::Task<std::optional<QList<float>>> JellyfinClient::loudness(QString, int) { co_return std::nullopt; }

// Asks /Artists, not the /Artists/AlbumArtists of artists(), so a search can also find performers
// who have no album of their own.
QCoro::Task<QList<Artist>> JellyfinClient::searchArtists(QString query, CancelToken cancel) {
    const auto self = keep();
    Query q{{QStringLiteral("userId"), server_.userId},
            {QStringLiteral("searchTerm"), query},
            {QStringLiteral("Limit"), 12}};
    const JList found = co_await get(QStringLiteral("/Artists"), std::move(q), cancel);
    co_return artistsOf(found.items);
}

// Serves albums, songs and playlists alike. It returns raw items because search turns each type
// into a different record.
QCoro::Task<QList<JItem>> JellyfinClient::searchItems(QString type, QString query, CancelToken cancel) {
    const auto self = keep();
    Query q = standard(type, std::nullopt, std::nullopt, 12, {{QStringLiteral("searchTerm"), query}});
    const JList found = co_await get(items, std::move(q), cancel);
    co_return found.items;
}

QCoro::Task<SearchResults> JellyfinClient::search(QString query) {
    const auto self = keep();
    // QCoro tasks start at once: the four requests run together.
    const CancelToken cancel;
    QCoro::Task<QList<Artist>> artistsTask = searchArtists(query, cancel);
    QCoro::Task<QList<JItem>> albumsTask = searchItems(musicAlbum, query, cancel);
    QCoro::Task<QList<JItem>> songsTask = searchItems(audio, query, cancel);
    QCoro::Task<QList<JItem>> playlistsTask = searchItems(playlist, query, cancel);
    QCoro::Task<> rightsTask = learnRights(); // never fails; for the menus of the playlists found

    SearchResults out;
    // The error is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the remaining tasks must still be awaited.
    std::exception_ptr failure;
    // Also tells which task failed: with done at 1 the albums threw and are already consumed, so
    // songs and playlists remain to be drained.
    int done = 0; // how many tasks have been awaited
    try {
        out.artists = co_await std::move(artistsTask);
        ++done;
        out.albums = albumsOf(co_await std::move(albumsTask));
        ++done;
        out.tracks = tracksOf(co_await std::move(songsTask));
        ++done;
        out.playlists = JItem::toPlaylists(co_await std::move(playlistsTask));
        ++done;
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited on success and failure alike, so the rights request has ended before the search
    // returns or throws.
    co_await std::move(rightsTask);
    if (!failure)
        co_return out;

    // Abort the requests still running and let them end before failing with the first error.
    cancel.cancel();
    // Takes the task by reference, which works because the tasks live in this coroutine's frame
    // until drain has been awaited. Its errors are dropped, cancellation included, so that they
    // cannot replace the one to be rethrown.
    auto drain = [](auto &task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
    };
    // The tests follow the order of the awaits above; a task added there needs its own increment
    // and its own test here. If the artists failed, done is 0 and all three are drained; if the
    // playlists failed, it is 3 and none is.
    if (done < 1)
        co_await drain(albumsTask);
    if (done < 2)
        co_await drain(songsTask);
    if (done < 3)
        co_await drain(playlistsTask);
    std::rethrow_exception(failure);
}
