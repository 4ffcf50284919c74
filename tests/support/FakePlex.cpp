/*
 * Answers a media server's HTTP API on a FakePeer with a music library made from a seed. The
 * constructor builds artists, albums and tracks in generate(), with their JSON serialised ahead,
 * and then installs the routes; a request goes through the route's check that the fake still
 * exists to handle(), which checks the token and picks the method for the path. Those methods
 * expect mutex_ to be held already by handle(), while the accessors that tests call from their own
 * thread take it themselves. The library's shape is fixed after construction; playlists, play
 * counts and the logs of scrobbles and timelines change as requests come in.
 */
#include "support/FakePlex.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// Scrobbles must carry this as their identifier, and the uris that name songs for a playlist must
// contain it.
const QString kLibrary = QStringLiteral("com.plexapp.plugins.library");

// Titles are drawn from here by position, so adding or reordering words changes the titles a given
// seed produces. The accented words and "& co" bring non-ASCII letters, an ampersand and a space
// into titles, file paths and JSON.
const char *const kWords[] = {"amber",    "harbor",  "velvet",   "signal", "winter",    "orchard", "static", "paper",
                              "lantern",  "river",   "copper",   "hollow", "echo",      "meadow",  "neon",   "cinder",
                              "tidal",    "marble",  "glass",    "north",  "satellite", "ember",   "quiet",  "golden",
                              "electric", "saffron", "midnight", "desert", "cobalt",    "fable",   "Café",   "Åsa",
                              "naïve",    "& co",    "rain",     "bloom",  "atlas",     "drift",   "ivory",  "pulse"};
// The position of a genre here gives its id in genreKey().
const char *const kGenres[] = {"Rock", "Jazz", "Electronic", "Folk", "Soul", "Classical", "Hip-Hop", "Pop"};

QString capitalised(QString s) {
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// `container` must already be a serialised JSON object, since it is pasted in without parsing.
FakeResponse jsonBody(const QByteArray &container) {
    return FakeResponse::json("{\"MediaContainer\":" + container + "}");
}

// A container of pre-serialised items; `total` present only where the listing pages.
QByteArray container(const QList<QByteArray> &items, std::optional<qint64> total, qint64 offset,
                     const QByteArray &listKey = "Metadata") {
    // "size" counts the items in this answer, while "totalSize" counts the whole listing: the last
    // page of 250 items at 100 a page has size 50 and totalSize 250. With no items the list key is
    // left out altogether.
    QByteArray out = "{\"size\":" + QByteArray::number(items.size());
    if (total)
        out += ",\"totalSize\":" + QByteArray::number(*total) + ",\"offset\":" + QByteArray::number(offset);
    if (!items.isEmpty()) {
        qsizetype bytes = 0;
        // One extra byte for each item's comma, and 32 for the key and brackets, so that a large
        // page is built without growing the buffer again and again.
        for (const auto &i : items)
            bytes += i.size() + 1;
        out.reserve(out.size() + bytes + 32);
        out += ",\"" + listKey + "\":[";
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i)
                out += ',';
            out += items[i];
        }
        out += ']';
    }
    return out + '}';
}

// Without a size the window runs to the end of the listing; a size of 0 is a real request for an
// empty page that still tells the total.
struct Window {
    qint64 start = 0;
    std::optional<qint64> size;
};

// Paging from the headers, or from query items of the same names.
Window windowOf(const FakeRequest &req) {
    // The header wins over the query item. Text that is not a number counts as absent, and a
    // header with such text does not fall back to the query.
    auto read = [&](const QByteArray &name) -> std::optional<qint64> {
        QByteArray v = req.header(name);
        if (v.isEmpty())
            v = req.query.queryItemValue(QString::fromLatin1(name)).toLatin1();
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    };
    Window w;
    // A negative start is read as 0. A negative size is kept here and brought to 0 by the callers.
    w.start = std::max<qint64>(0, read("X-Plex-Container-Start").value_or(0));
    w.size = read("X-Plex-Container-Size");
    return w;
}

// Gives an empty string both for a missing parameter and for an empty one; hasParam() tells them
// apart.
QString param(const FakeRequest &req, const QString &name) {
    return req.query.queryItemValue(name, QUrl::FullyDecoded);
}

bool hasParam(const FakeRequest &req, const QString &name) {
    for (const auto &[k, v] : req.query.queryItems(QUrl::FullyDecoded))
        if (k == name)
            return true;
    return false;
}

// Path segments of the raw target, each decoded on its own: an encoded "/" stays inside its segment.
QStringList segmentsOf(const FakeRequest &req) {
    QByteArray path = req.target;
    const int q = path.indexOf('?');
    if (q >= 0)
        path.truncate(q);
    QStringList out;
    // Empty segments are dropped, so "/playlists/" and "/playlists" are the same request.
    for (const QByteArray &s : path.split('/'))
        if (!s.isEmpty())
            out << QUrl::fromPercentEncoding(s);
    return out;
}

} // namespace

// One artist, album or track. nodes_ owns the nodes, and the lookup tables and the lists in
// sorted_ hold plain pointers to them, so a node must not be removed while the fake lives. The
// fields repeat part of `json` so that filters and sorts need not read JSON.
struct FakePlex::Node {
    QString key;
    QString type; // artist, album, track
    QString section;
    QString title;
    QString titleSort;
    QString parent;
    QString grandparent;
    // An artist's albums or an album's tracks, as keys in the order they were made; empty for a
    // track.
    QStringList children;
    QSet<QString> genres; // an artist's: its albums' genres
    qint64 addedAt = 0;
    qint64 lastViewedAt = 0;
    // A scrobble of this key raises it, and the "viewCount>>" filter of a section listing reads it
    // here rather than in the JSON.
    qint64 viewCount = 0;
    qint64 year = 0;
    qint64 duration = 0;
    // Stays 0 for artists and albums, which keeps them out of byStream_.
    qint64 streamId = 0;
    QString genre; // an album's, as the server files it (its listings do not name it)
    QJsonObject json;
    QByteArray bytes; // json, serialised once
};

// A playlist. Its entries have ids of their own, so the same song can stand in it twice and each
// place can be moved or removed separately.
struct FakePlex::List {
    QString key;
    QString title;
    QString type;
    bool smart = false;
    qint64 addedAt = 0;
    // Raised by one on each edit. It is part of the composite and thumb paths, so an edited
    // playlist gets new image paths.
    qint64 updatedAt = 0;
    QList<Entry> entries;
    // The uploaded bytes as received; while empty, the playlist's JSON has no "thumb".
    QByteArray poster;
};

// The single location becomes the root of the generated tracks' file paths, as in "/srv/music/1"
// for key 1.
FakePlex::Section FakePlex::music(const QString &key, int artists, int albumsPerArtist, int tracksPerAlbum) {
    Section s;
    s.key = key;
    s.title = QStringLiteral("Music ") + key;
    s.artists = artists;
    s.albumsPerArtist = albumsPerArtist;
    s.tracksPerAlbum = tracksPerAlbum;
    s.locations = {QStringLiteral("/srv/music/") + key};
    return s;
}

// For a library that is not music: it appears in the list of sections, and generate() makes items
// for type "artist" alone.
FakePlex::Section FakePlex::other(const QString &key, const QString &type, const QString &title) {
    Section s;
    s.key = key;
    s.type = type;
    s.title = title;
    s.locations = {QStringLiteral("/srv/") + type};
    return s;
}

FakePlex::FakePlex(FakePeer &peer, Options options) : peer_(peer), options_(std::move(options)) {
    decision_ = FakeResponse::json(
        R"({"MediaContainer":{"size":1,"generalDecisionCode":1000,"generalDecisionText":"Direct play OK."}})");
    // Must come before the routes are installed: the peer serves on its own thread, and generate()
    // fills the tables without taking the lock.
    generate();
    alive_ = std::make_shared<Alive>();
    alive_->self = this;
    // "/playlists*" has no slash before the star so that the bare "/playlists" matches along with
    // the paths below it.
    for (const QString prefix : {"/identity", "/library/*", "/hubs/*", "/playlists*", "/:/*", "/music/*", "/photo/*"})
        peer_.route("*", prefix, [alive = alive_](const FakeRequest &req) {
            // Held for the whole answer, which is what makes the destructor wait for a request in
            // progress. The route captures the shared block and not `this`, so the block outlives
            // the fake for as long as the peer keeps the route.
            std::lock_guard g(alive->mutex);
            return alive->self ? alive->self->handle(req) : FakeResponse::code(503);
        });
}

FakePlex::~FakePlex() {
    // The peer may outlive this fake: its routes answer 503 from now on, and a request being served
    // finishes first.
    std::lock_guard g(alive_->mutex);
    alive_->self = nullptr;
}

void FakePlex::generate() {
    // A fixed seed is what makes the library repeatable, and it depends on the order of the draws:
    // one more pick() anywhere shifts everything drawn after it.
    std::mt19937 rng(options_.seed);
    // Gives 0 to n - 1, and n must be positive. The plain remainder is used because the standard
    // fixes the output of mt19937 but not that of its distributions.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto words = [&](int min, int max) {
        // Both bounds are included: words(1, 3) gives one, two or three words, and a word may
        // repeat.
        const int n = min + pick(max - min + 1);
        QStringList w;
        for (int i = 0; i < n; ++i)
            w << QString::fromUtf8(kWords[pick(int(std::size(kWords)))]);
        return capitalised(w.join(u' '));
    };
    // Indexes the node by key and passes ownership to nodes_, so the raw pointers used in the
    // loops stay valid afterwards.
    auto add = [&](Node *n) {
        byKey_.insert(n->key, n);
        nodes_.emplace_back(n);
    };
    // These run on across sections, so an id does not repeat within its kind.
    qint64 partId = 50000, streamId = 90000, mediaId = 70000;
    for (const Section &section : options_.sections) {
        if (section.type != u"artist")
            continue;
        for (int a = 0; a < section.artists; ++a) {
            auto *artist = new Node;
            artist->key = QString::number(nextKey_++);
            artist->type = QStringLiteral("artist");
            artist->section = section.key;
            artist->title = words(1, 3);
            artist->titleSort = artist->title.startsWith(u"The ") ? artist->title.mid(4) : artist->title;
            // Seconds since 1970, spread over ten million seconds, so that sorting by date differs
            // from the order of creation.
            artist->addedAt = 1600000000 + pick(10000000);
            add(artist);
            for (int b = 0; b < section.albumsPerArtist; ++b) {
                auto *album = new Node;
                album->key = QString::number(nextKey_++);
                album->type = QStringLiteral("album");
                album->section = section.key;
                album->title = words(1, 4);
                album->titleSort = album->title;
                album->parent = artist->key;
                album->year = 1960 + pick(65);
                album->addedAt = 1600000000 + pick(10000000);
                // About one album in four has been played, 1 to 20 times; the others keep 0 and
                // have no view fields in their JSON.
                if (pick(4) == 0) {
                    album->viewCount = 1 + pick(20);
                    album->lastViewedAt = 1700000000 + pick(10000000);
                }
                artist->children << album->key;
                add(album);
                const QString genre = QString::fromLatin1(kGenres[pick(int(std::size(kGenres)))]);
                album->genre = genre;
                artist->genres.insert(genre);
                for (int t = 0; t < section.tracksPerAlbum; ++t) {
                    auto *track = new Node;
                    track->key = QString::number(nextKey_++);
                    track->type = QStringLiteral("track");
                    track->section = section.key;
                    track->title = words(1, 5);
                    track->titleSort = track->title;
                    track->parent = album->key;
                    track->grandparent = artist->key;
                    track->year = album->year;
                    // One second apart within an album, so sorting by this field keeps the track
                    // order.
                    track->addedAt = album->addedAt + t;
                    track->duration = 90000 + pick(360000);
                    track->streamId = streamId++;
                    album->children << track->key;
                    // The sum is for sorting albums by duration; the album's JSON does not show
                    // it.
                    album->duration += track->duration;
                    const qint64 pid = partId++;
                    const QString file = section.locations.value(0) + u'/' + artist->title + u'/' + album->title +
                                         u'/' + QString::number(t + 1).rightJustified(2, u'0') + u' ' + track->title +
                                         ".flac";
                    // The size follows the duration at 120 bytes per millisecond, about 960
                    // kbit/s, near the bitrate given below: a track of 200000 ms gets 24000000
                    // bytes plus up to 4999.
                    const QJsonObject part{
                        {"id", pid},
                        {"key", QString("/library/parts/" + QString::number(pid) + u'/' +
                                        QString::number(track->addedAt) + "/file.flac")},
                        {"duration", track->duration},
                        {"file", file},
                        {"size", qint64(track->duration) * 120 + pick(5000)},
                        {"container", "flac"},
                        {"Stream",
                         QJsonArray{QJsonObject{
                             {"id", track->streamId}, {"streamType", 2}, {"codec", "flac"}, {"selected", true}}}}};
                    const QJsonObject media{
                        {"id", mediaId++},         {"duration", track->duration}, {"bitrate", 900 + pick(200)},
                        {"audioChannels", 2},      {"audioCodec", "flac"},        {"container", "flac"},
                        {"Part", QJsonArray{part}}};
                    // Repeats the titles, keys and thumb paths of the album and the artist, so
                    // those fields of both must be set before the track loop starts.
                    QJsonObject j{{"ratingKey", track->key},
                                  {"key", QString("/library/metadata/" + track->key)},
                                  {"parentRatingKey", album->key},
                                  {"grandparentRatingKey", artist->key},
                                  {"type", "track"},
                                  {"title", track->title},
                                  {"parentTitle", album->title},
                                  {"grandparentTitle", artist->title},
                                  {"index", t + 1},
                                  {"parentIndex", 1},
                                  {"parentYear", album->year},
                                  {"duration", track->duration},
                                  {"parentThumb", QString("/library/metadata/" + album->key + "/thumb/" +
                                                          QString::number(album->addedAt))},
                                  {"grandparentThumb", QString("/library/metadata/" + artist->key + "/thumb/" +
                                                               QString::number(artist->addedAt))},
                                  {"addedAt", track->addedAt},
                                  {"librarySectionID", section.key},
                                  {"Media", QJsonArray{media}}};
                    // About one track in seven names a performer of its own beside the album's
                    // artist.
                    if (pick(7) == 0)
                        j.insert("originalTitle", words(1, 2));
                    track->json = j;
                    add(track);
                }
                // The release date is pieced together as text: the month is 01 to 09 and the day
                // 10 to 19, as in "1987-04-17", so it is a valid date in any year.
                album->json = QJsonObject{
                    {"ratingKey", album->key},
                    {"key", QString("/library/metadata/" + album->key + "/children")},
                    {"parentRatingKey", artist->key},
                    {"type", "album"},
                    {"title", album->title},
                    {"parentTitle", artist->title},
                    {"year", album->year},
                    {"originallyAvailableAt", QString(QString::number(album->year) + "-0" +
                                                      QString::number(1 + pick(9)) + "-1" + QString::number(pick(10)))},
                    {"thumb", QString("/library/metadata/" + album->key + "/thumb/" + QString::number(album->addedAt))},
                    {"leafCount", section.tracksPerAlbum},
                    {"addedAt", album->addedAt},
                    {"librarySectionID", section.key}};
                if (album->viewCount) {
                    album->json.insert("viewCount", album->viewCount);
                    album->json.insert("lastViewedAt", album->lastViewedAt);
                }
            }
            // Built after the album loop, because the genres are collected from the albums.
            artist->json = QJsonObject{
                {"ratingKey", artist->key},
                {"key", QString("/library/metadata/" + artist->key + "/children")},
                {"type", "artist"},
                {"title", artist->title},
                {"titleSort", artist->titleSort},
                {"thumb", QString("/library/metadata/" + artist->key + "/thumb/" + QString::number(artist->addedAt))},
                {"addedAt", artist->addedAt},
                {"librarySectionID", section.key}};
            // Artists name their genres; their albums, as listed, do not.
            QStringList artistGenres(artist->genres.begin(), artist->genres.end());
            // A QSet has no dependable order, so without the sort the genre tags could change
            // places between runs.
            artistGenres.sort();
            QJsonArray tags;
            for (const QString &g : artistGenres)
                tags.append(QJsonObject{{"tag", g}});
            artist->json.insert("Genre", tags);
        }
    }
    // Serialising waits until the JSON of the whole library is complete; later answers paste these
    // bytes, which keeps large listings quick.
    for (auto &n : nodes_) {
        n->bytes = compact(n->json);
        if (n->streamId)
            byStream_.insert(n->streamId, n.get());
    }
}

QStringList FakePlex::keysOf(const QString &section, QStringView type) const {
    std::lock_guard g(mutex_);
    QStringList out;
    // The keys come in order of creation: an artist's albums, or an album's tracks, stand
    // together.
    for (const auto &n : nodes_)
        if (n->section == section && n->type == type)
            out << n->key;
    return out;
}

QStringList FakePlex::artistKeys(const QString &section) const { return keysOf(section, u"artist"); }
QStringList FakePlex::albumKeys(const QString &section) const { return keysOf(section, u"album"); }
QStringList FakePlex::trackKeys(const QString &section) const { return keysOf(section, u"track"); }

// An unknown key gives an empty list. The children are returned whatever the node's type, so an
// artist's key would give its albums.
QStringList FakePlex::albumTrackKeys(const QString &album) const {
    std::lock_guard g(mutex_);
    const Node *n = byKey_.value(album);
    return n ? n->children : QStringList();
}

QString FakePlex::albumGenre(const QString &album) const {
    std::lock_guard g(mutex_);
    const Node *n = byKey_.value(album);
    return n ? n->genre : QString();
}

QJsonObject FakePlex::item(const QString &ratingKey) const {
    std::lock_guard g(mutex_);
    if (const Node *n = byKey_.value(ratingKey))
        return n->json;
    // Keys of playlists come from the same counter as those of library items, so at most one of
    // the two lookups can match.
    for (const auto &l : lists_)
        if (l->key == ratingKey)
            return QJsonDocument::fromJson(playlistJson(*l)).object();
    return {};
}

// The songs are not checked against the library, so a test can build a playlist with an entry
// whose track does not exist.
QString FakePlex::addPlaylist(const QString &title, const QStringList &songs, bool smart, const QString &type) {
    std::lock_guard g(mutex_);
    auto list = std::make_unique<List>();
    list->key = QString::number(nextKey_++);
    list->title = title;
    list->type = type;
    list->smart = smart;
    // The number of existing playlists is added, so playlists made one after another sort by date
    // in that order.
    list->addedAt = list->updatedAt = 1700000000 + qint64(lists_.size());
    for (const QString &s : songs)
        list->entries.append({nextEntry_++, s});
    // Copied before the move below, which leaves `list` null.
    const QString key = list->key;
    lists_.push_back(std::move(list));
    return key;
}

bool FakePlex::hasPlaylist(const QString &key) const {
    std::lock_guard g(mutex_);
    return std::any_of(lists_.begin(), lists_.end(), [&](const auto &l) { return l->key == key; });
}

QString FakePlex::playlistTitle(const QString &key) const {
    std::lock_guard g(mutex_);
    for (const auto &l : lists_)
        if (l->key == key)
            return l->title;
    return {};
}

// An unknown playlist and an empty one both give an empty list; hasPlaylist() tells which it is.
QStringList FakePlex::playlistSongs(const QString &key) const {
    std::lock_guard g(mutex_);
    QStringList out;
    for (const auto &l : lists_)
        if (l->key == key)
            for (const Entry &e : l->entries)
                out << e.song;
    return out;
}

// In playlist order, so position i here and in playlistSongs() is the same entry.
QList<qint64> FakePlex::playlistEntryIds(const QString &key) const {
    std::lock_guard g(mutex_);
    QList<qint64> out;
    for (const auto &l : lists_)
        if (l->key == key)
            for (const Entry &e : l->entries)
                out << e.id;
    return out;
}

QByteArray FakePlex::playlistPoster(const QString &key) const {
    std::lock_guard g(mutex_);
    for (const auto &l : lists_)
        if (l->key == key)
            return l->poster;
    return {};
}

QStringList FakePlex::playlistKeys() const {
    std::lock_guard g(mutex_);
    QStringList out;
    for (const auto &l : lists_)
        out << l->key;
    return out;
}

QStringList FakePlex::scrobbles() const {
    std::lock_guard g(mutex_);
    return scrobbles_;
}

QList<QUrlQuery> FakePlex::timelines() const {
    std::lock_guard g(mutex_);
    return timelines_;
}

// Replaces the answer to the transcode decision from the next request on. It is sent as given, so
// it can also be an error or a stalled answer.
void FakePlex::setDecision(FakeResponse response) {
    std::lock_guard g(mutex_);
    decision_ = std::move(response);
}

FakeResponse FakePlex::handle(const FakeRequest &req) {
    const QStringList s = segmentsOf(req);
    std::lock_guard g(mutex_);
    // Counts requests before the token is checked. The number salts the random sort, so two
    // requests for a random order are shuffled differently.
    ++requests_;
    // Answered before the token check, so a client can identify the server without signing in.
    if (s == QStringList{"identity"})
        return jsonBody("{\"size\":0,\"claimed\":true,\"machineIdentifier\":\"" + options_.machineId.toUtf8() +
                        "\",\"version\":\"1.40.0.0000\"}");

    // The query parameter is consulted only when the header is missing or empty, for clients that
    // put the token in the url.
    QString token = QString::fromUtf8(req.header("X-Plex-Token"));
    if (token.isEmpty())
        token = param(req, QStringLiteral("X-Plex-Token"));
    if (token != options_.token)
        return FakeResponse::text(
            "<html><head><title>Unauthorized</title></head><body><h1>401 Unauthorized</h1></body></html>", 401);

    // value() gives an empty string for a path without segments, which then ends at the 404 below.
    const QString first = s.value(0);
    if (first == u"library") {
        if (s.size() == 2 && s[1] == u"sections" && req.method == "GET") {
            QList<QByteArray> dirs;
            for (const Section &sec : options_.sections) {
                QJsonArray locations;
                // The location ids start from 1 again in each section.
                int id = 1;
                for (const QString &p : sec.locations)
                    locations.append(QJsonObject{{"id", id++}, {"path", p}});
                dirs << compact(QJsonObject{{"key", sec.key},
                                            {"type", sec.type},
                                            {"title", sec.title},
                                            {"agent", "tv.plex.agents.music"},
                                            {"Location", locations}});
            }
            return jsonBody(container(dirs, std::nullopt, 0, "Directory"));
        }
        if (s.size() == 4 && s[1] == u"sections" && s[3] == u"all" && req.method == "GET")
            return sectionAll(s[2], req);
        if (s.size() == 4 && s[1] == u"sections" && s[3] == u"genre" && req.method == "GET")
            return sectionGenres(s[2], req);
        if (s.size() == 4 && s[1] == u"sections" && s[3] == u"search" && req.method == "GET")
            return sectionSearch(s[2], req);
        // Passed on whatever the method, because metadata() also takes poster uploads and refuses
        // the rest itself.
        if (s.size() >= 3 && s[1] == u"metadata")
            return metadata(s, req);
        if (s.size() == 4 && s[1] == u"streams" && s[3] == u"levels" && req.method == "GET")
            return levels(s[2], req);
        // The body is a short text naming the part, not audio; whatever follows the part id in the
        // path is ignored.
        if (s.size() >= 3 && s[1] == u"parts" && req.method == "GET")
            return FakeResponse::text("part " + s[2].toUtf8());
        return FakeResponse::code(404);
    }
    if (s == QStringList{"hubs", "search"} && req.method == "GET")
        return hubSearch(req);
    if (first == u"playlists")
        return playlists(s, req);
    if (s == QStringList{":", "scrobble"} && req.method == "GET") {
        const QString key = param(req, QStringLiteral("key"));
        // A wrong identifier is refused before anything is logged. An unknown key, by contrast, is
        // logged and answered with 200.
        if (param(req, QStringLiteral("identifier")) != kLibrary)
            return FakeResponse::code(400);
        scrobbles_ << key;
        if (Node *n = byKey_.value(key))
            ++n->viewCount;
        return FakeResponse::code(200);
    }
    if (s == QStringList{":", "timeline"} && req.method == "GET") {
        // The whole query is kept, so a test can check any parameter the client reported.
        timelines_ << req.query;
        return jsonBody("{\"size\":0}");
    }
    if (s == QStringList{"music", ":", "transcode", "universal", "decision"} && req.method == "GET")
        return decision_;
    if (s == QStringList{"photo", ":", "transcode"} && req.method == "GET")
        return artwork(req);
    return FakeResponse::code(404);
}

qint64 FakePlex::sortNumber(const Node &n, const QString &field) const {
    if (field == u"addedAt")
        return n.addedAt;
    if (field == u"lastViewedAt")
        return n.lastViewedAt;
    if (field == u"year")
        return n.year;
    if (field == u"duration")
        return n.duration;
    // An unknown field makes the items equal, and the stable sort then leaves them in their
    // present order.
    return 0;
}

void FakePlex::sortNodes(QList<const Node *> &nodes, const QString &sort, quint32 salt) const {
    if (sort.isEmpty())
        return;
    // Only the first of several sort keys counts: "addedAt:desc,titleSort" sorts by addedAt,
    // descending.
    QString field = sort.section(u',', 0, 0);
    const bool desc = field.endsWith(u":desc");
    if (desc)
        field.chop(5);
    if (field == u"random") {
        // Seed and request number together decide the shuffle, so a test that sends the same
        // requests in the same order sees the same result again.
        std::mt19937 rng(options_.seed * 7919u + salt);
        std::shuffle(nodes.begin(), nodes.end(), rng);
        return;
    }
    if (field == u"titleSort" || field == u"title") {
        const bool bySort = field == u"titleSort";
        std::stable_sort(nodes.begin(), nodes.end(), [&](const Node *a, const Node *b) {
            const int c = QString::compare(bySort ? a->titleSort : a->title, bySort ? b->titleSort : b->title,
                                           Qt::CaseInsensitive);
            // Descending swaps the comparison instead of reversing the list, so items with equal
            // titles keep their library order in both directions.
            return desc ? c > 0 : c < 0;
        });
        return;
    }
    std::stable_sort(nodes.begin(), nodes.end(), [&](const Node *a, const Node *b) {
        const qint64 x = sortNumber(*a, field), y = sortNumber(*b, field);
        return desc ? x > y : x < y;
    });
}

FakeResponse FakePlex::sectionAll(const QString &section, const FakeRequest &req) {
    const QString typeNo = param(req, QStringLiteral("type"));
    // 10 is tracks and 9 is albums; anything else, a missing type included, lists artists.
    const QString type = typeNo == u"10"  ? QStringLiteral("track")
                         : typeNo == u"9" ? QStringLiteral("album")
                                          : QStringLiteral("artist");
    const QString artistId = param(req, QStringLiteral("artist.id"));
    const QString genreId = param(req, QStringLiteral("genre"));
    // Presence is checked apart from the value because "viewCount>>=0" is a meaningful filter:
    // items played more than 0 times.
    const bool played = hasParam(req, QStringLiteral("viewCount>>"));
    const qint64 playedOver = param(req, QStringLiteral("viewCount>>")).toLongLong();

    // A section's order by a field is kept: sorting a large section again for each page would make the
    // fake the slowest part of a paging test. The filters keep the sorted order (the sorts are stable).
    const QString sort = param(req, QStringLiteral("sort"));
    const bool keep = !sort.isEmpty() && !sort.startsWith(u"random");
    const QString sortedKey = section + u'\n' + type + u'\n' + sort;
    // The kept order covers the whole section and type, before any filter, so requests with
    // different filters share it. It is not dropped again, which holds because the fields
    // sortNodes() knows are fixed after generate(); sorting by a value that changes later would
    // need sorted_ to be cleared.
    if (keep && !sorted_.contains(sortedKey)) {
        QList<const Node *> all;
        for (const auto &n : nodes_)
            if (n->section == section && n->type == type)
                all << n.get();
        sortNodes(all, sort, requests_);
        sorted_.insert(sortedKey, all);
    }
    QList<const Node *> nodes;
    const auto take = [&](const Node *n) {
        if (n->section != section || n->type != type)
            return;
        // An album's artist is its parent, a track's its grandparent. Artists have neither, so
        // this filter leaves none of them.
        if (!artistId.isEmpty() && (type == u"album" ? n->parent : n->grandparent) != artistId)
            return;
        if (played && n->viewCount <= playedOver)
            return;
        // Matches albums alone, by the id from genreKey(); for tracks or artists a genre filter
        // gives an empty list.
        if (!genreId.isEmpty() && (n->type != u"album" || genreKey(n->genre) != genreId))
            return;
        nodes << n;
    };
    if (keep) {
        const QList<const Node *> order = sorted_.value(sortedKey);
        for (const Node *n : order)
            take(n);
    } else {
        // Here the filters run first and the sort sees what is left, in library order when no sort
        // was asked for.
        for (const auto &n : nodes_)
            take(n.get());
        sortNodes(nodes, sort, requests_);
    }

    const Window w = windowOf(req);
    const qint64 total = nodes.size();
    // A start past the end gives an empty page and not an error. With 250 items, start 200 and
    // size 100 give items 200 to 249; start 300 gives none, with offset 250.
    const qint64 from = std::min(w.start, total);
    const qint64 to = w.size ? std::min(total, from + std::max<qint64>(0, *w.size)) : total;
    QList<QByteArray> items;
    items.reserve(to - from);
    for (qint64 i = from; i < to; ++i)
        items << nodes[i]->bytes;
    return jsonBody(container(items, total, from));
}

QString FakePlex::genreKey(const QString &genre) {
    for (int i = 0; i < int(std::size(kGenres)); ++i)
        if (genre == QLatin1String(kGenres[i]))
            return QString::number(3000 + i);
    return {};
}

// The genres a section files its items of one type under (artists unless "type" says otherwise).
FakeResponse FakePlex::sectionGenres(const QString &section, const FakeRequest &req) {
    const QString typeNo = param(req, QStringLiteral("type"));
    QSet<QString> names;
    for (const auto &n : nodes_) {
        if (n->section != section)
            continue;
        // For artists the genres of every node are merged without looking at its type, since
        // generate() fills that set for artists alone.
        if (typeNo == u"9" && n->type == u"album")
            names.insert(n->genre);
        else if (typeNo.isEmpty() || typeNo == u"8")
            names += n->genres;
    }
    // Sorted by name, as the set has no dependable order of its own.
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    QList<QByteArray> dirs;
    for (const QString &g : sorted)
        dirs << compact(QJsonObject{{"fastKey", QString("/library/sections/" + section + "/all?genre=" + genreKey(g))},
                                    {"key", genreKey(g)},
                                    {"title", g},
                                    {"type", "genre"}});
    return jsonBody(container(dirs, std::nullopt, 0, "Directory"));
}

FakeResponse FakePlex::sectionSearch(const QString &section, const FakeRequest &req) {
    const QString query = param(req, QStringLiteral("query"));
    // Type 9 searches albums; any other value searches tracks.
    const QString type = param(req, QStringLiteral("type")) == u"9" ? QStringLiteral("album") : QStringLiteral("track");
    QList<QByteArray> items;
    // Matches the text anywhere in the title, ignoring case. An empty query finds nothing,
    // although every title would contain it.
    for (const auto &n : nodes_)
        if (n->section == section && n->type == type && !query.isEmpty() &&
            n->title.contains(query, Qt::CaseInsensitive))
            items << n->bytes;
    return jsonBody(container(items, std::nullopt, 0));
}

FakeResponse FakePlex::metadata(const QStringList &s, const FakeRequest &req) {
    // handle() has checked that there are at least three segments.
    const QString key = s[2];
    if (s.size() == 4 && s[3] == u"posters" && req.method == "POST") {
        for (auto &l : lists_)
            if (l->key == key) {
                l->poster = req.body;
                // Changes the thumb and composite paths, so a client that caches images by path
                // asks for the new poster.
                l->updatedAt += 1;
                return FakeResponse::code(200);
            }
        // An upload for a library item is accepted if the item exists, but its bytes are not kept.
        return byKey_.contains(key) ? FakeResponse::code(200) : FakeResponse::code(404);
    }
    if (req.method != "GET")
        return FakeResponse::code(405);
    const Node *n = byKey_.value(key);
    if (s.size() == 3) {
        if (n)
            return jsonBody(container({n->bytes}, std::nullopt, 0));
        for (const auto &l : lists_)
            if (l->key == key)
                return jsonBody(container({playlistJson(*l)}, std::nullopt, 0));
        return FakeResponse::code(404);
    }
    // Playlists are known here by their bare key alone; their items are served by playlists().
    if (!n || s.size() != 4)
        return FakeResponse::code(404);
    QList<QByteArray> items;
    if (s[3] == u"children") {
        for (const QString &c : n->children)
            items << byKey_.value(c)->bytes;
    } else if (s[3] == u"allLeaves") {
        // An artist gives the tracks of its albums in turn. Any other node is treated as a list of
        // one: an album gives its own tracks, and a track, having no children, gives none.
        const QStringList albums = n->type == u"artist" ? n->children : QStringList{n->key};
        for (const QString &a : albums)
            for (const QString &t : byKey_.value(a)->children)
                items << byKey_.value(t)->bytes;
    } else {
        return FakeResponse::code(404);
    }
    return jsonBody(container(items, std::nullopt, 0));
}

FakeResponse FakePlex::hubSearch(const FakeRequest &req) {
    const QString query = param(req, QStringLiteral("query"));
    // The limit applies to each hub separately, not to the answer as a whole, and is 10 when not
    // given.
    const int limit = hasParam(req, QStringLiteral("limit")) ? param(req, QStringLiteral("limit")).toInt() : 10;
    const QString sectionId = param(req, QStringLiteral("sectionId"));
    QList<QByteArray> hubs;
    for (const QString type : {"artist", "album", "track"}) {
        QList<QByteArray> items;
        for (const auto &n : nodes_) {
            if (items.size() >= limit)
                break;
            if (n->type == type && (sectionId.isEmpty() || n->section == sectionId) && !query.isEmpty() &&
                n->title.contains(query, Qt::CaseInsensitive))
                items << n->bytes;
        }
        // mid(1) drops the opening brace of the container, so its size and items become fields of
        // the hub object opened here. A hub without matches is still sent, with size 0.
        hubs << "{\"type\":\"" + type.toUtf8() + "\",\"hubIdentifier\":\"" + type.toUtf8() + "\",\"title\":\"" +
                    capitalised(type).toUtf8() + "s\"," + container(items, std::nullopt, 0).mid(1);
    }
    QList<QByteArray> lists;
    // Playlists belong to no section, so sectionId does not narrow them.
    for (const auto &l : lists_)
        if (lists.size() < limit && !query.isEmpty() && l->title.contains(query, Qt::CaseInsensitive))
            lists << playlistJson(*l);
    hubs << "{\"type\":\"playlist\",\"hubIdentifier\":\"playlist\",\"title\":\"Playlists\"," +
                container(lists, std::nullopt, 0).mid(1);
    return jsonBody(container(hubs, std::nullopt, 0, "Hub"));
}

FakeResponse FakePlex::levels(const QString &streamId, const FakeRequest &req) {
    // An id that is not a number becomes 0, which is not in the table because generate() skips
    // stream id 0, so it ends in a 404.
    const Node *n = byStream_.value(streamId.toLongLong());
    if (!n)
        return FakeResponse::code(404);
    // A missing or unreadable count becomes 0 and then 1; the upper bound keeps the answer to a
    // limited size.
    const int samples = std::clamp(param(req, QStringLiteral("subsample")).toInt(), 1, 100000);
    QByteArray out = "{\"size\":" + QByteArray::number(samples) + ",\"totalSamples\":\"" + QByteArray::number(samples) +
                     "\",\"Level\":[";
    for (int i = 0; i < samples; ++i) {
        // A sine wave between -50 and -10. The stream id shifts its phase, so streams can be told
        // apart and the same stream gives the same levels each time.
        const double v = -30.0 + 20.0 * std::sin(double(i + n->streamId) * 0.11);
        out += (i ? ",{\"v\":" : "{\"v\":") + QByteArray::number(v, 'f', 2) + '}';
    }
    return jsonBody(out + "]}");
}

QByteArray FakePlex::playlistJson(const List &l) const {
    // Added up anew on each call because the entries change; a song missing from the library
    // counts as 0, though it is still in the leaf count.
    qint64 duration = 0;
    for (const Entry &e : l.entries)
        if (const Node *n = byKey_.value(e.song))
            duration += n->duration;
    QJsonObject o{{"ratingKey", l.key},
                  {"key", QString("/playlists/" + l.key + "/items")},
                  {"type", "playlist"},
                  {"title", l.title},
                  {"playlistType", l.type},
                  {"smart", l.smart},
                  {"leafCount", l.entries.size()},
                  {"duration", duration},
                  {"composite", QString("/playlists/" + l.key + "/composite/" + QString::number(l.updatedAt))},
                  {"addedAt", l.addedAt},
                  {"updatedAt", l.updatedAt}};
    if (!l.poster.isEmpty())
        o.insert("thumb", QString("/library/metadata/" + l.key + "/thumb/" + QString::number(l.updatedAt)));
    return compact(o);
}

// "server://<machine>/com.plexapp.plugins.library[/library/metadata/<k>,<k>...]"
QList<QString> FakePlex::songsOfUri(const QString &uri, bool *ok) const {
    const QString head = QStringLiteral("server://") + options_.machineId + u'/' + kLibrary;
    *ok = uri.startsWith(head);
    if (!*ok)
        return {};
    const QString rest = uri.mid(head.size());
    // The bare library uri is valid and names no songs, which lets a client create an empty
    // playlist.
    if (rest.isEmpty())
        return {};
    const QString prefix = QStringLiteral("/library/metadata/");
    if (!rest.startsWith(prefix)) {
        *ok = false;
        return {};
    }
    QList<QString> out;
    // Keys that are unknown or are not tracks are dropped without an error, so the result can be
    // shorter than the uri, or empty with `ok` still true.
    for (const QString &k : rest.mid(prefix.size()).split(u','))
        if (byKey_.contains(k) && byKey_.value(k)->type == u"track")
            out << k;
    return out;
}

FakeResponse FakePlex::playlists(const QStringList &s, const FakeRequest &req) {
    const QByteArray m = req.method;
    if (s.size() == 1 && m == "GET") {
        const QString type = param(req, QStringLiteral("playlistType"));
        QList<const List *> chosen;
        for (const auto &l : lists_)
            if (type.isEmpty() || l->type == type)
                chosen << l.get();
        QString sort = param(req, QStringLiteral("sort")).section(u',', 0, 0);
        const bool desc = sort.endsWith(u":desc");
        if (desc)
            sort.chop(5);
        std::stable_sort(chosen.begin(), chosen.end(), [&](const List *a, const List *b) {
            // With no sort, or one not named here, c stays 0 and the stable sort keeps the order
            // in which the playlists were made.
            int c = 0;
            if (sort == u"titleSort" || sort == u"title")
                c = QString::compare(a->title, b->title, Qt::CaseInsensitive);
            else if (sort == u"addedAt")
                c = a->addedAt < b->addedAt ? -1 : a->addedAt > b->addedAt;
            else if (sort == u"updatedAt")
                c = a->updatedAt < b->updatedAt ? -1 : a->updatedAt > b->updatedAt;
            return desc ? c > 0 : c < 0;
        });
        QList<QByteArray> items;
        for (const List *l : chosen)
            items << playlistJson(*l);
        return jsonBody(container(items, std::nullopt, 0));
    }
    if (s.size() == 1 && m == "POST") {
        bool ok = false;
        const QList<QString> songs = songsOfUri(param(req, QStringLiteral("uri")), &ok);
        // An empty song list is accepted here, unlike when adding to an existing playlist.
        if (!ok || param(req, QStringLiteral("type")) != u"audio")
            return FakeResponse::code(400);
        auto list = std::make_unique<List>();
        list->key = QString::number(nextKey_++);
        list->title = param(req, QStringLiteral("title"));
        list->type = QStringLiteral("audio");
        list->smart = param(req, QStringLiteral("smart")) == u"1";
        list->addedAt = list->updatedAt = 1700000000 + qint64(lists_.size());
        for (const QString &song : songs)
            list->entries.append({nextEntry_++, song});
        // Serialised before the move, after which `list` is null.
        const QByteArray json = playlistJson(*list);
        lists_.push_back(std::move(list));
        return jsonBody(container({json}, std::nullopt, 0));
    }
    List *list = nullptr;
    // Kept beside the pointer because DELETE needs the iterator to erase the playlist.
    auto at = lists_.end();
    for (auto it = lists_.begin(); it != lists_.end(); ++it)
        if ((*it)->key == s.value(1)) {
            list = it->get();
            at = it;
        }
    if (!list)
        return FakeResponse::code(404);
    if (s.size() == 2) {
        if (m == "GET")
            return jsonBody(container({playlistJson(*list)}, std::nullopt, 0));
        if (m == "PUT") {
            // A PUT without a title leaves the name alone, while an empty title is taken as the
            // new name. The update stamp rises either way.
            if (hasParam(req, QStringLiteral("title")))
                list->title = param(req, QStringLiteral("title"));
            ++list->updatedAt;
            return FakeResponse::code(200);
        }
        if (m == "DELETE") {
            lists_.erase(at);
            return FakeResponse::code(200);
        }
        return FakeResponse::code(405);
    }
    if (s[2] != u"items")
        return FakeResponse::code(404);
    if (s.size() == 3 && m == "GET") {
        const Window w = windowOf(req);
        const qint64 total = list->entries.size();
        const qint64 from = std::min(w.start, total);
        const qint64 to = w.size ? std::min(total, from + std::max<qint64>(0, *w.size)) : total;
        QList<QByteArray> items;
        for (qint64 i = from; i < to; ++i) {
            const Entry &e = list->entries[i];
            const Node *n = byKey_.value(e.song);
            // A song the library does not have is still listed, as a bare track with its key, so
            // the page and the total stay in step with the entries.
            QByteArray b = n ? n->bytes : compact(QJsonObject{{"ratingKey", e.song}, {"type", "track"}});
            // Puts the entry id right after the opening brace of the serialised item, which avoids
            // parsing it again. The comma is valid because the object has at least one field
            // already.
            b.insert(1, "\"playlistItemID\":" + QByteArray::number(e.id) + ',');
            items << b;
        }
        return jsonBody(container(items, total, from));
    }
    if (s.size() == 3 && m == "PUT") {
        bool ok = false;
        const QList<QString> songs = songsOfUri(param(req, QStringLiteral("uri")), &ok);
        // A uri that names no known track is refused, so a successful add has at least one new
        // entry.
        if (!ok || songs.isEmpty())
            return FakeResponse::code(400);
        // Songs already in the playlist are added again, each with a new entry id.
        for (const QString &song : songs)
            list->entries.append({nextEntry_++, song});
        ++list->updatedAt;
        return jsonBody("{\"size\":1,\"leafCountAdded\":" + QByteArray::number(songs.size()) + ",\"Metadata\":[" +
                        playlistJson(*list) + "]}");
    }
    const qint64 id = s.value(3).toLongLong();
    // Searches the entries as they are at the time of the call, so a position found earlier must
    // not be used once an entry has been taken out.
    auto find = [&](qint64 entry) {
        for (int i = 0; i < list->entries.size(); ++i)
            if (list->entries[i].id == entry)
                return i;
        return -1;
    };
    const int index = find(id);
    if (index < 0)
        return FakeResponse::code(404);
    if (s.size() == 4 && m == "DELETE") {
        list->entries.removeAt(index);
        ++list->updatedAt;
        return jsonBody(container({playlistJson(*list)}, std::nullopt, 0));
    }
    if (s.size() == 5 && s[4] == u"move" && m == "PUT") {
        // Taken out first, so the target position is counted without it. In A, B, C, D, moving A
        // after C leaves B, C, D; C is at 1, so A goes in at 2 and the result is B, C, A, D.
        const Entry moved = list->entries.takeAt(index);
        // Without "after" the entry goes to the front.
        int to = 0;
        if (hasParam(req, QStringLiteral("after"))) {
            const int after = find(param(req, QStringLiteral("after")).toLongLong());
            if (after < 0) {
                // The target was not found, or is the moved entry itself, which is out of the list
                // at this point; the entry goes back where it was and the update stamp stays.
                list->entries.insert(index, moved);
                return FakeResponse::code(404);
            }
            to = after + 1;
        }
        list->entries.insert(to, moved);
        ++list->updatedAt;
        return jsonBody(container({playlistJson(*list)}, std::nullopt, 0));
    }
    return FakeResponse::code(405);
}

FakeResponse FakePlex::artwork(const FakeRequest &req) {
    // A missing or unreadable size becomes 1 pixel, and the upper bound limits the memory one
    // request can take.
    const int w = std::clamp(param(req, QStringLiteral("width")).toInt(), 1, 2000);
    const int h = std::clamp(param(req, QStringLiteral("height")).toInt(), 1, 2000);
    const QString url = param(req, QStringLiteral("url"));
    if (url.isEmpty())
        return FakeResponse::code(400);
    QImage image(w, h, QImage::Format_RGB32);
    // The colour comes from the url's hash, so the same url gives the same picture and a test can
    // usually tell two covers apart. The mask sets full opacity.
    image.fill(QColor::fromRgb(uint(qHash(url)) | 0xff000000u));
    QByteArray jpeg;
    // The buffer writes straight into `jpeg`, so the encoded image is there once save() returns.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    FakeResponse r;
    r.body = jpeg;
    r.header("Content-Type", "image/jpeg");
    return r;
}
