/*
 * Plays a Jellyfin server in memory: a seeded generator builds artists, albums and songs, and one
 * catch-all route on the peer passes requests to handle(), which picks the answer by path and
 * method. The library is built once in the constructor; afterwards only play times and counts
 * change in it, while playlists and the records of what clients sent grow. mutex_ guards this
 * changing state: handle() holds it while its helpers run, and the accessors that read or change
 * such state from a test lock it themselves.
 */
#include "support/FakeJellyfin.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <random>

// One library entry of any of the three kinds. Links to the artist and album are id strings looked
// up in byId_, and fields that do not apply keep their defaults: an artist has an empty artist,
// album and genre, which the filters in items() rely on.
struct FakeJellyfin::Node {
    QString type; // "MusicArtist", "MusicAlbum" or "Audio"
    QString id;
    QString name;
    QString sortName;
    QString section;
    QString album;  // album id (songs)
    QString artist; // artist id (albums and songs)
    qint64 index = 0;
    qint64 disc = 1;
    qint64 ticks = 0;
    qint64 year = 0;
    QString premiere;
    QString genre;
    qint64 size = 0;
    // A running number from generate(), not a date; only its order matters.
    qint64 created = 0;
    qint64 lastPlayed = 0; // 0: never
    qint64 playCount = 0;
    double rating = 0;
    bool image = false;
    int children = 0;
};

struct FakeJellyfin::List {
    // The entry has an id apart from its song's, so a song can stand in a list twice and each copy
    // can be moved or removed alone.
    struct Entry {
        QString entryId;
        QString song;
    };
    QString id;
    QString name;
    bool video = false;
    QList<Entry> entries;
    QByteArray image;
};

namespace {

// Upper and lower case are mixed so that sorting by Name and by SortName differ: "Blue" comes
// before "amber" by code unit, but after it once both are in lower case.
const char *const words[] = {"amber",  "Blue",  "cedar",   "Delta", "ember", "Fjord",  "glass",
                             "Harbor", "iris",  "Juniper", "kite",  "Lumen", "meadow", "North",
                             "opal",   "Prism", "quartz",  "River", "sable", "Tundra"};
constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));

// Steps the caller's state by a fixed amount and returns a scrambled copy of it. The state alone
// decides what follows, so equal seeds give equal libraries; unsigned overflow simply wraps.
quint64 splitmix(quint64 &x) {
    quint64 z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Pads each half to 16 hex digits, so the result has 32 whatever the values: 1 and 255 give
// fifteen zeros and "1", then fourteen zeros and "ff".
QString hex32(quint64 a, quint64 b) {
    return QStringLiteral("%1%2").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0'));
}

FakeResponse noContent() { return FakeResponse::code(204); }

// A JSON document holds an array or an object; a value that is neither goes out as an empty
// object.
FakeResponse jsonAnswer(const QJsonValue &v) {
    return FakeResponse::json(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The parameters of a "MediaBrowser" header as the server reads them: split at the commas outside double
// quotes, each value unquoted and percent-decoded ("+" is a space).
QHash<QString, QString> authParams(const QByteArray &authorization) {
    QHash<QString, QString> out;
    if (!authorization.startsWith("MediaBrowser "))
        return out;
    // Starts with one empty part so that last() is valid from the first character on.
    QList<QByteArray> parts{{}};
    bool quoted = false;
    // Skips the 13 characters of the scheme and its space. The quotes stay in the parts and only
    // switch the comma rule: Token="a,b", Device="x" gives two parts, not three.
    for (const char c : authorization.mid(13)) {
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted)
            parts.push_back({});
        else
            parts.last() += c;
    }
    for (const QByteArray &part : parts) {
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        // The size test keeps a lone quote, which both starts and ends with one, from being cut to
        // a negative length.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // "+" has to become a space before the percent-decoding, or an encoded plus would be lost
        // as well: a+b%2Bc reads as "a b+c".
        out.insert(QString::fromUtf8(part.left(eq).trimmed()),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(value.replace('+', ' '))));
    }
    return out;
}

QString tokenOf(const QByteArray &authorization) { return authParams(authorization).value(QStringLiteral("Token")); }

// The server's HTTP layer refuses a header value with a byte beyond ASCII.
bool asciiHeaders(const FakeRequest &req) {
    for (const auto &[name, value] : req.headers)
        for (const char c : value)
            if (static_cast<unsigned char>(c) > 0x7f)
                return false;
    return true;
}

} // namespace

// The folder uses the first six characters of the id, as the file paths in json() do, so a song's
// Path lies under its section's location. Sections whose ids share those six characters share a
// folder.
FakeJellyfin::Section FakeJellyfin::music(const QString &id, int artists, int albumsPerArtist, int tracksPerAlbum) {
    Section s;
    s.id = id;
    s.title = QStringLiteral("Music ") + id.left(6);
    s.artists = artists;
    s.albumsPerArtist = albumsPerArtist;
    s.tracksPerAlbum = tracksPerAlbum;
    s.locations = {QStringLiteral("/srv/music/") + id.left(6)};
    return s;
}

// The library is complete before the route is set, so no request can meet a half-built one.
FakeJellyfin::FakeJellyfin(FakePeer &peer, Options options) : peer_(peer), options_(std::move(options)) {
    generate();
    peer_.route("*", QStringLiteral("/*"), [this](const FakeRequest &req) { return handle(req); });
}

// The route's handler holds a bare this, so it has to go before the members do.
FakeJellyfin::~FakeJellyfin() { peer_.clearRoutes(); }

// Every id, name and number is drawn from one sequence, so the order of the draws is part of the
// result: one more draw in the middle changes all that follows for the same seed.
void FakeJellyfin::generate() {
    quint64 state = options_.seed;
    auto next = [&] { return splitmix(state); };
    auto newId = [&] {
        // Drawn in its own statement because C++ leaves the order of argument evaluation open; two
        // calls inside hex32() could swap the halves between compilers.
        const quint64 a = next();
        return hex32(a, next());
    };
    // nodes_ owns the entries and byId_ points at them. Each node is allocated on its own, so the
    // pointers stay valid when nodes_ grows.
    auto add = [&](std::unique_ptr<Node> n) {
        Node *raw = n.get();
        byId_.insert(raw->id, raw);
        nodes_.push_back(std::move(n));
        return raw;
    };
    // Shared by albums and songs, so no two have the same creation number: with two songs per
    // album the first album gets 1000, its songs 1001 and 1002, and the next album 1003.
    qint64 clock = 1000;
    for (const Section &s : options_.sections) {
        // Sections of another type get no entries, yet views() and folders() still list them.
        if (s.collectionType != QLatin1String("music"))
            continue;
        for (int a = 0; a < s.artists; ++a) {
            auto artist = std::make_unique<Node>();
            artist->type = QStringLiteral("MusicArtist");
            artist->id = newId();
            artist->name =
                QString::fromLatin1(words[next() % wordCount]) + QStringLiteral(" Artist ") + QString::number(a);
            artist->sortName = artist->name.toLower();
            artist->section = s.id;
            artist->image = next() % 2;
            Node *ar = add(std::move(artist));
            for (int b = 0; b < s.albumsPerArtist; ++b) {
                auto album = std::make_unique<Node>();
                album->type = QStringLiteral("MusicAlbum");
                album->id = newId();
                album->name =
                    QString::fromLatin1(words[next() % wordCount]) + QStringLiteral(" Album ") + QString::number(b);
                album->sortName = album->name.toLower();
                album->section = s.id;
                album->artist = ar->id;
                // Gives 1960 to 2019.
                album->year = 1960 + qint64(next() % 60);
                album->premiere = QStringLiteral("%1-05-15T00:00:00.0000000Z").arg(album->year);
                album->genre = QString::fromLatin1(words[next() % wordCount]);
                album->created = clock++;
                album->image = next() % 4 != 0;
                album->children = s.tracksPerAlbum;
                album->rating = double(next() % 100) / 10;
                Node *al = add(std::move(album));
                for (int t = 0; t < s.tracksPerAlbum; ++t) {
                    auto song = std::make_unique<Node>();
                    song->type = QStringLiteral("Audio");
                    song->id = newId();
                    song->name =
                        QString::fromLatin1(words[next() % wordCount]) + QStringLiteral(" Song ") + QString::number(t);
                    song->sortName = song->name.toLower();
                    song->section = s.id;
                    song->album = al->id;
                    song->artist = ar->id;
                    song->index = t + 1;
                    song->disc = 1;
                    // A tick is 100 nanoseconds, so 10000000 make a second: lengths run from 60 to
                    // 359 seconds. The extra 0 to 9999 ticks stay below one millisecond, so a
                    // length is seldom a whole number of milliseconds.
                    song->ticks = qint64(60 + next() % 300) * 10000000 + qint64(next() % 10000);
                    song->year = al->year;
                    song->genre = al->genre;
                    song->size = qint64(1000000 + next() % 9000000);
                    song->created = clock++;
                    song->playCount = 0;
                    song->rating = double(next() % 100) / 10;
                    song->image = next() % 3 == 0;
                    add(std::move(song));
                }
            }
        }
    }
    // Playlist and entry ids carry on from where the library's draws stopped, so they do not
    // repeat its ids and stay the same for the same seed.
    idCounter_ = state;
}

bool FakeJellyfin::authorised(const FakeRequest &req) const {
    // As a 12.0 server with its default of no legacy authorization: the "MediaBrowser" header or the
    // "ApiKey" parameter; "api_key", "X-Emby-Token" and "X-Emby-Authorization" are not read at all.
    QString token = tokenOf(req.header("Authorization"));
    // The parameter counts only when the header gives no token; a wrong token in the header is not
    // rescued by a right one in the query.
    if (token.isEmpty())
        token = req.query.queryItemValue(QStringLiteral("ApiKey"), QUrl::FullyDecoded);
    // An empty token is refused first, so it cannot match an option that was left empty.
    return !token.isEmpty() && (token == options_.token || token == options_.apiKey);
}

// The order of the checks decides the status: bad header bytes give 400 before anything else, the
// public info and the login need no token, then come 401 for a missing or wrong token, 403 for
// administrator routes and 404 for routes the release lacks. A request that matches nothing ends
// in the last 404.
FakeResponse FakeJellyfin::handle(const FakeRequest &req) {
    const QString &path = req.path;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (!asciiHeaders(req))
        return FakeResponse::text("Bad Request", 400);
    // Runs before the token check, so the fields of refused requests count too. It locks mutex_
    // itself and so must stay above the lock that covers the rest.
    noteFields(req);
    if (const QByteArray auth = req.header("Authorization"); !auth.isEmpty()) {
        std::lock_guard g(mutex_);
        // One entry for each request with an Authorization header, repeats included; a header
        // without a Device adds an empty string.
        devices_.push_back(authParams(auth).value(QStringLiteral("Device")));
    }
    const bool v10_8 = options_.release == Options::Release::v10_8;

    if (path == QLatin1String("/System/Info/Public") && req.method == "GET")
        return jsonAnswer(
            QJsonObject{{"ServerName", "Fake"}, {"Id", options_.serverId}, {"ProductName", "Jellyfin Server"}});
    if (path == QLatin1String("/Users/AuthenticateByName") && req.method == "POST") {
        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        if (body.value("Username").toString() != options_.user || body.value("Pw").toString() != options_.password)
            return FakeResponse::text("Error processing request.", 401);
        return jsonAnswer(
            QJsonObject{{"AccessToken", options_.token}, {"User", user()}, {"ServerId", options_.serverId}});
    }
    if (!authorised(req))
        return FakeResponse::code(401);
    if (path == QLatin1String("/Users") && req.method == "GET")
        return jsonAnswer(QJsonArray{user()});
    if (parts.size() == 2 && parts[0] == QLatin1String("Users") && req.method == "GET")
        return parts[1] == options_.userId ? jsonAnswer(user()) : FakeResponse::code(404);
    // Listing the folders and posting an image, as in POST /Items/<id>/Images/Primary, need an
    // administrator. Reading an image does not.
    const bool adminOnly = path == QLatin1String("/Library/VirtualFolders") ||
                           (parts.size() == 4 && parts[0] == QLatin1String("Items") &&
                            parts[2] == QLatin1String("Images") && req.method == "POST");
    // The administrator option decides for the user's token and the API key alike.
    if (adminOnly && !options_.administrator)
        return FakeResponse::code(403);

    // What 10.9 added: 10.8 knows no such route.
    const bool added10_9 = path == QLatin1String("/UserViews") ||
                           (!parts.isEmpty() && parts[0] == QLatin1String("UserPlayedItems")) ||
                           (parts.size() == 2 && parts[0] == QLatin1String("Playlists") && req.method == "POST");
    // Only the listed forms are cut off: POST /Playlists/<id>, the rename, is unknown to 10.8,
    // while POST /Playlists still creates a list there.
    if (v10_8 && added10_9)
        return FakeResponse::code(404);

    // Held to the end of the call. The helpers below read and change shared state without locking
    // and depend on this.
    std::lock_guard g(mutex_);
    if (path == QLatin1String("/UserViews") && req.method == "GET")
        return views();
    // The single-item route tied to a user is answered for 10.8 alone; for another release the
    // path runs on to the final 404. Playlists are looked up before library entries.
    if (v10_8 && parts.size() == 4 && parts[0] == QLatin1String("Users") && parts[2] == QLatin1String("Items") &&
        req.method == "GET") {
        if (parts[1] != options_.userId)
            return FakeResponse::code(404);
        if (const List *l = findList(parts[3]))
            return jsonAnswer(listJson(*l));
        if (const Node *n = byId_.value(parts[3]))
            return jsonAnswer(json(*n, {QStringLiteral("SortName"), QStringLiteral("Genres")}));
        return FakeResponse::code(404);
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("Items") && req.method == "POST") {
        // The whole record comes back: one without its own id is refused.
        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        if (body.value("Id").toString() != parts[1] || !body.value("Name").isString())
            return FakeResponse::code(400);
        // Only playlists can be changed this way, and only their name is taken from the record.
        // The id of a song or album gives 404.
        for (auto &l : lists_) {
            if (l->id == parts[1]) {
                l->name = body.value("Name").toString();
                return noContent();
            }
        }
        return FakeResponse::code(404);
    }
    if (parts.size() == 3 && parts[0] == QLatin1String("Users") && parts[2] == QLatin1String("Views") &&
        req.method == "GET")
        return views();
    if (path == QLatin1String("/Library/VirtualFolders") && req.method == "GET")
        return folders();
    if (path == QLatin1String("/Items") && req.method == "GET")
        return items(req);
    if (path == QLatin1String("/Artists/AlbumArtists") && req.method == "GET")
        return albumArtists(req);
    if (path == QLatin1String("/Artists") && req.method == "GET")
        return artistSearch(req);
    if (path == QLatin1String("/Genres") && req.method == "GET")
        return genres(req);
    if (!parts.isEmpty() && parts[0] == QLatin1String("Playlists"))
        return playlistCall(parts, req);
    if (parts.size() == 4 && parts[0] == QLatin1String("Items") && parts[2] == QLatin1String("Images")) {
        if (req.method == "POST") {
            if (req.header("Content-Type") != "image/jpeg")
                return FakeResponse::code(415);
            for (auto &l : lists_) {
                if (l->id == parts[1]) {
                    // Text that is not valid base64 decodes to an empty array, not to a part of
                    // the image, and listJson() then shows the list without an image tag.
                    l->image = QByteArray::fromBase64(req.body, QByteArray::AbortOnBase64DecodingErrors);
                    return noContent();
                }
            }
            return FakeResponse::code(404);
        }
        // Begins with the bytes that open a JPEG file and then names the id, so a test can tell
        // which image it received. The id is not looked up.
        return FakeResponse::text("\xff\xd8\xff\xe0 image " + parts[1].toUtf8());
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("Items") && req.method == "DELETE") {
        for (auto it = lists_.begin(); it != lists_.end(); ++it) {
            if ((*it)->id == parts[1]) {
                // Erasing makes the iterator invalid, so the loop must be left at once.
                lists_.erase(it);
                return noContent();
            }
        }
        return FakeResponse::code(404);
    }
    // Shared by the newer route and the one under the user. Only songs can be played; the id of an
    // album or artist gives 404 like an unknown one.
    auto markPlayedLocked = [&](const QString &id) {
        Node *n = byId_.value(id);
        if (!n || n->type != QLatin1String("Audio"))
            return FakeResponse::code(404);
        // A counter, not a time of day: each play gets a higher number than the one before, so
        // DatePlayed sorting is exact even for plays in the same instant.
        n->lastPlayed = ++playClock_;
        ++n->playCount;
        played_.push_back(id);
        return jsonAnswer(QJsonObject{{"Played", true}, {"PlayCount", n->playCount}});
    };
    if (parts.size() == 2 && parts[0] == QLatin1String("UserPlayedItems") && req.method == "POST")
        return markPlayedLocked(parts[1]);
    if (parts.size() == 4 && parts[0] == QLatin1String("Users") && parts[2] == QLatin1String("PlayedItems") &&
        req.method == "POST")
        return markPlayedLocked(parts[3]);
    if ((parts.size() == 2 || parts.size() == 3) && parts[0] == QLatin1String("Sessions") &&
        parts[1] == QLatin1String("Playing") && req.method == "POST") {
        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        // The play method is an enumeration: any other text fails the whole report.
        static const QStringList methods = {"Transcode", "DirectStream", "DirectPlay"};
        // A report without a play method is accepted; only a present one is checked against the
        // list.
        if (body.contains("PlayMethod") && !methods.contains(body.value("PlayMethod").toString()))
            return FakeResponse::text("Error processing request.", 400);
        const QString session = body.value("PlaySessionId").toString();
        // Two path parts mean a start, three a later report. A stop whose session never started is
        // kept as stray under its item id. Sessions are not removed by a stop, so a second stop
        // for the same session is not stray.
        if (parts.size() == 2)
            startedSessions_.insert(session);
        else if (parts[2] == QLatin1String("Stopped") && !startedSessions_.contains(session))
            strayStops_.push_back(body.value("ItemId").toString());
        // The path is kept with the body because it alone tells a start, a progress report and a
        // stop apart.
        progress_.push_back({path, body});
        return noContent();
    }
    if (parts.size() == 3 && parts[0] == QLatin1String("Audio") && parts[2] == QLatin1String("stream")) {
        if (!byId_.contains(parts[1]))
            return FakeResponse::code(404);
        // A file given through setAudio() is served; a song without one answers with a short text
        // that names its id, enough to tell which song was fetched.
        if (const QString file = audio_.value(parts[1]); !file.isEmpty()) {
            FakeResponse r;
            r.file = file;
            return r;
        }
        return FakeResponse::text("audio of " + parts[1].toUtf8());
    }
    return FakeResponse::code(404);
}

namespace {
// The names the server takes in "Fields"; it drops any other.
const QStringList kItemFields = {"AirTime",
                                 "CanDelete",
                                 "CanDownload",
                                 "ChannelInfo",
                                 "Chapters",
                                 "Trickplay",
                                 "ChildCount",
                                 "CumulativeRunTimeTicks",
                                 "CustomRating",
                                 "DateCreated",
                                 "DateLastMediaAdded",
                                 "DisplayPreferencesId",
                                 "Etag",
                                 "ExternalUrls",
                                 "Genres",
                                 "HomePageUrl",
                                 "ItemCounts",
                                 "MediaSourceCount",
                                 "MediaSources",
                                 "OriginalTitle",
                                 "Overview",
                                 "ParentId",
                                 "Path",
                                 "People",
                                 "PlayAccess",
                                 "ProductionLocations",
                                 "ProviderIds",
                                 "PrimaryImageAspectRatio",
                                 "RecursiveItemCount",
                                 "Settings",
                                 "SeriesStudio",
                                 "SortName",
                                 "SpecialEpisodeNumbers",
                                 "Studios",
                                 "Taglines",
                                 "Tags",
                                 "RemoteTrailers",
                                 "MediaStreams",
                                 "SeasonUserData",
                                 "DateLastRefreshed",
                                 "DateLastSaved",
                                 "RefreshState",
                                 "ChannelImage",
                                 "EnableMediaSourceDisplay",
                                 "Width",
                                 "Height",
                                 "ExtraIds",
                                 "LocalTrailerCount",
                                 "IsHD",
                                 "SpecialFeatureCount"};
} // namespace

QJsonObject FakeJellyfin::user() const {
    return QJsonObject{
        {"Id", options_.userId},
        {"Name", options_.user},
        {"ServerId", options_.serverId},
        {"HasPassword", true},
        {"Policy",
         QJsonObject{{"IsAdministrator", options_.administrator}, {"IsDisabled", false}, {"EnableAllFolders", true}}}};
}

void FakeJellyfin::noteFields(const FakeRequest &req) {
    // Fully decoded before the split, so commas sent as %2C separate names as well.
    const QStringList asked =
        req.query.queryItemValue(QStringLiteral("Fields"), QUrl::FullyDecoded).split(u',', Qt::SkipEmptyParts);
    std::lock_guard g(mutex_);
    // Keeps each name the server would drop once, in the order first seen: "SortName,Foo,Foo" adds
    // a single "Foo".
    for (const QString &f : asked)
        if (!kItemFields.contains(f) && !unknownFields_.contains(f))
            unknownFields_ << f;
}

QStringList FakeJellyfin::unknownFields() const {
    std::lock_guard g(mutex_);
    return unknownFields_;
}

// Builds an item in layers: what all kinds have, then what albums and songs share, then what songs
// alone have, with a return after each kind is complete. Names in fields add the optional members.
// It reads play counters that requests change, so the caller holds mutex_.
QJsonObject FakeJellyfin::json(const Node &n, const QStringList &fields) const {
    QJsonObject o{{"Id", n.id}, {"Name", n.name}, {"Type", n.type}, {"ServerId", options_.serverId}};
    // An empty or unknown id gives a null pointer, and the members that depend on it are then left
    // out.
    const Node *artist = byId_.value(n.artist);
    const Node *album = byId_.value(n.album);
    auto want = [&](const char *f) { return fields.contains(QLatin1String(f)); };
    if (want("SortName"))
        o.insert("SortName", n.sortName);
    if (n.image)
        o.insert("ImageTags", QJsonObject{{"Primary", QString(QStringLiteral("tag") + n.id.left(8))}});
    else
        o.insert("ImageTags", QJsonObject{});
    // Played follows the play time, not the count, so a song set by markPlayed() shows as played
    // with a count that can still be 0.
    QJsonObject userData{{"Played", n.lastPlayed > 0}, {"PlayCount", n.playCount}};
    o.insert("UserData", userData);
    if (n.type == QLatin1String("MusicArtist"))
        return o;
    if (artist) {
        const QJsonArray refs{QJsonObject{{"Id", artist->id}, {"Name", artist->name}}};
        o.insert("AlbumArtist", artist->name);
        o.insert("AlbumArtists", refs);
        o.insert("ArtistItems", refs);
    }
    // Not fields one asks for: the server sends them with every item.
    o.insert("ProductionYear", n.year);
    if (!n.premiere.isEmpty())
        o.insert("PremiereDate", n.premiere);
    // Songs carry the genre of their tags; albums, as many servers list them, none. The server files
    // both under the genre (see "/Genres" and "GenreIds").
    if (want("Genres"))
        o.insert("Genres", n.type == QLatin1String("MusicAlbum") ? QJsonArray{} : QJsonArray{n.genre});
    o.insert("CommunityRating", n.rating);
    if (n.type == QLatin1String("MusicAlbum")) {
        if (want("ChildCount"))
            o.insert("ChildCount", n.children);
        return o;
    }
    o.insert("MediaType", "Audio");
    o.insert("IndexNumber", n.index);
    o.insert("ParentIndexNumber", n.disc);
    o.insert("RunTimeTicks", n.ticks);
    o.insert("Container", "flac");
    if (album) {
        o.insert("Album", album->name);
        o.insert("AlbumId", album->id);
        // The same tag the album's own record carries, made from the first eight characters of its
        // id, so both records point to one image.
        if (album->image)
            o.insert("AlbumPrimaryImageTag", QString(QStringLiteral("tag") + album->id.left(8)));
    }
    const QString file = QStringLiteral("/srv/music/%1/%2.flac").arg(n.section.left(6), n.id);
    if (want("Path"))
        o.insert("Path", file);
    if (want("MediaSources"))
        o.insert("MediaSources",
                 QJsonArray{QJsonObject{{"Id", n.id}, {"Path", file}, {"Size", n.size}, {"Container", "flac"}}});
    return o;
}

// ChildCount counts every entry, while the running time adds up only songs that the library knows.
// The caller holds mutex_.
QJsonObject FakeJellyfin::listJson(const List &l) const {
    qint64 ticks = 0;
    for (const auto &e : l.entries)
        if (const Node *n = byId_.value(e.song))
            ticks += n->ticks;
    QJsonObject o{{"Id", l.id},
                  {"Name", l.name},
                  {"Type", "Playlist"},
                  {"MediaType", l.video ? "Video" : "Audio"},
                  {"ChildCount", l.entries.size()},
                  {"RunTimeTicks", ticks},
                  {"SortName", l.name.toLower()}};
    o.insert("ImageTags", l.image.isEmpty() ? QJsonObject{}
                                            : QJsonObject{{"Primary", QString(QStringLiteral("img") + l.id.left(6))}});
    return o;
}

// Sorts in place by a comma-separated list of keys, of which the first that tells two entries
// apart decides. The one direction applies to all the keys.
void FakeJellyfin::sortNodes(QList<const Node *> &nodes, const QString &sortBy, bool descending) {
    const QStringList keys = sortBy.split(u',', Qt::SkipEmptyParts);
    // "Random" anywhere in the list overrides the other keys.
    if (keys.contains(QLatin1String("Random"))) {
        // The call counter gives each random request its own order, while a run with the same seed
        // and the same requests repeats exactly. Seed 2 with the counter at 3 gives 15841.
        std::mt19937 rng(options_.seed * 7919u + ++randomCalls_);
        std::shuffle(nodes.begin(), nodes.end(), rng);
        return;
    }
    // Album and artist are sorted by the sort name of the entry the id points to. An id that is
    // not found gives an empty name, which comes first in ascending order.
    auto nameOf = [this](const QString &id) {
        const Node *n = byId_.value(id);
        return n ? n->sortName : QString();
    };
    auto compare = [&](const Node *a, const Node *b) -> int {
        for (const QString &k : keys) {
            auto cmp = [](const auto &x, const auto &y) { return x < y ? -1 : y < x ? 1 : 0; };
            // Stays 0 for a key not named below, so an unknown key is passed over and the next one
            // decides.
            int c = 0;
            if (k == QLatin1String("SortName"))
                c = cmp(a->sortName, b->sortName);
            else if (k == QLatin1String("Name"))
                c = cmp(a->name, b->name);
            else if (k == QLatin1String("DateCreated"))
                c = cmp(a->created, b->created);
            else if (k == QLatin1String("DatePlayed"))
                c = cmp(a->lastPlayed, b->lastPlayed);
            else if (k == QLatin1String("PlayCount"))
                c = cmp(a->playCount, b->playCount);
            else if (k == QLatin1String("CommunityRating"))
                c = cmp(a->rating, b->rating);
            else if (k == QLatin1String("ProductionYear"))
                c = cmp(a->year, b->year);
            else if (k == QLatin1String("PremiereDate"))
                c = cmp(a->premiere, b->premiere);
            else if (k == QLatin1String("Runtime"))
                c = cmp(a->ticks, b->ticks);
            else if (k == QLatin1String("AlbumArtist"))
                c = cmp(nameOf(a->artist), nameOf(b->artist));
            else if (k == QLatin1String("Album"))
                c = cmp(nameOf(a->album), nameOf(b->album));
            else if (k == QLatin1String("ParentIndexNumber"))
                c = cmp(a->disc, b->disc);
            else if (k == QLatin1String("IndexNumber"))
                c = cmp(a->index, b->index);
            if (c != 0)
                return descending ? -c : c;
        }
        return 0;
    };
    // Entries equal in all keys keep their library order. As descending flips the comparison and
    // does not reverse the list, this holds for both directions.
    std::stable_sort(nodes.begin(), nodes.end(), [&](const Node *a, const Node *b) { return compare(a, b) < 0; });
}

namespace {

// StartIndex/Limit over a whole result, with the total the server reports.
template <typename T>
QJsonObject page(const QList<T> &all, const FakeRequest &req, const std::function<QJsonObject(const T &)> &toJson) {
    // Text that is not a number reads as 0, and a negative start is raised to 0.
    const qint64 start = qMax<qint64>(0, req.query.queryItemValue("StartIndex").toLongLong());
    const QString limitText = req.query.queryItemValue("Limit");
    // No Limit means everything, whereas Limit=0 gives no items but still the total.
    const qint64 limit = limitText.isEmpty() ? all.size() : qMax<qint64>(0, limitText.toLongLong());
    QJsonArray out;
    // Of ten entries, StartIndex 8 and Limit 5 give numbers 8 and 9 with a total of 10; a start
    // beyond the end gives an empty page.
    for (qint64 i = start; i < all.size() && i < start + limit; ++i)
        out.append(toJson(all[i]));
    return QJsonObject{{"Items", out}, {"TotalRecordCount", all.size()}, {"StartIndex", start}};
}

// Asks for full decoding because the default of queryItemValue() leaves some characters
// percent-encoded. A parameter that is not there gives an empty string, which the callers take as
// no filter.
QString decoded(const QUrlQuery &q, const char *name) {
    return q.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

} // namespace

FakeResponse FakeJellyfin::items(const FakeRequest &req) {
    const QUrlQuery &q = req.query;
    const QStringList types = decoded(q, "IncludeItemTypes").split(u',', Qt::SkipEmptyParts);
    const QStringList fields = decoded(q, "Fields").split(u',', Qt::SkipEmptyParts);
    const QString parent = decoded(q, "ParentId");
    const QString term = decoded(q, "searchTerm");
    const QStringList ids = decoded(q, "Ids").split(u',', Qt::SkipEmptyParts);
    const QString albumArtist = decoded(q, "AlbumArtistIds");
    const QString artist = decoded(q, "ArtistIds");
    const QStringList genreIds = decoded(q, "GenreIds").split(u'|', Qt::SkipEmptyParts);
    const bool playedOnly = decoded(q, "Filters").split(u',').contains(QLatin1String("IsPlayed"));
    const bool descending = decoded(q, "SortOrder") == QLatin1String("Descending");

    // Playlists live apart from the library entries, so a request that names them is answered with
    // playlists alone, whatever other types it lists. Only the search term, the direction and the
    // paging apply to them.
    if (types.contains(QLatin1String("Playlist"))) {
        QList<const List *> lists;
        for (const auto &l : lists_)
            if (term.isEmpty() || l->name.contains(term, Qt::CaseInsensitive))
                lists.push_back(l.get());
        std::stable_sort(lists.begin(), lists.end(), [&](const List *a, const List *b) {
            // Descending swaps the operands. Negating the comparison would put equal names each
            // before the other, which the sort does not allow.
            return descending ? b->name.toLower() < a->name.toLower() : a->name.toLower() < b->name.toLower();
        });
        return jsonAnswer(page<const List *>(lists, req, [this](const List *l) { return listJson(*l); }));
    }

    // An entry must pass every filter that was given; an empty one lets everything through.
    QList<const Node *> found;
    for (const auto &n : nodes_) {
        if (!types.isEmpty() && !types.contains(n->type))
            continue;
        if (!ids.isEmpty() && !ids.contains(n->id))
            continue;
        // The parent may be a section or an album: a section gives all that lies in it, an album
        // only its songs.
        if (!parent.isEmpty() && n->section != parent && n->album != parent)
            continue;
        if (!term.isEmpty() && !n->name.contains(term, Qt::CaseInsensitive))
            continue;
        // This filter lets only albums through, while ArtistIds below takes songs as well. Artists
        // fail both, because their own artist field is empty.
        if (!albumArtist.isEmpty() && (n->type != QLatin1String("MusicAlbum") || n->artist != albumArtist))
            continue;
        if (!artist.isEmpty() && n->artist != artist)
            continue;
        if (playedOnly && n->lastPlayed == 0)
            continue;
        // Artists have no genre and so an empty genre id, which the split list cannot contain;
        // they drop out as soon as a genre is asked for.
        if (!genreIds.isEmpty() && !genreIds.contains(genreId(n->genre)))
            continue;
        found.push_back(n.get());
    }
    const QString sortBy = decoded(q, "SortBy");
    // Without a sort the entries stay as generated: an artist, its first album, that album's
    // songs, then the next album.
    if (!sortBy.isEmpty())
        sortNodes(found, sortBy, descending);
    return jsonAnswer(page<const Node *>(found, req, [&](const Node *n) { return json(*n, fields); }));
}

FakeResponse FakeJellyfin::albumArtists(const FakeRequest &req) {
    const QString parent = decoded(req.query, "ParentId");
    const QStringList fields = decoded(req.query, "Fields").split(u',', Qt::SkipEmptyParts);
    QList<const Node *> found;
    for (const auto &n : nodes_)
        if (n->type == QLatin1String("MusicArtist") && (parent.isEmpty() || n->section == parent))
            found.push_back(n.get());
    sortNodes(found, decoded(req.query, "SortBy"), decoded(req.query, "SortOrder") == QLatin1String("Descending"));
    return jsonAnswer(page<const Node *>(found, req, [&](const Node *n) { return json(*n, fields); }));
}

// Searches the artists of all sections and keeps the library order. An empty term is contained in
// every name, so it lists all of them.
FakeResponse FakeJellyfin::artistSearch(const FakeRequest &req) {
    const QString term = decoded(req.query, "searchTerm");
    QList<const Node *> found;
    for (const auto &n : nodes_)
        if (n->type == QLatin1String("MusicArtist") && n->name.contains(term, Qt::CaseInsensitive))
            found.push_back(n.get());
    return jsonAnswer(page<const Node *>(found, req, [&](const Node *n) { return json(*n, {}); }));
}

// The id is a hash of the name, so genres(), which sends it, and items(), which filters by it,
// agree without a table. An empty name gives an empty id, not the hash of nothing.
QString FakeJellyfin::genreId(const QString &name) {
    return name.isEmpty()
               ? QString()
               : QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The genres of a library's items of the asked types, with the number of such items under each.
FakeResponse FakeJellyfin::genres(const FakeRequest &req) {
    const QString parent = decoded(req.query, "ParentId");
    const QStringList types = decoded(req.query, "IncludeItemTypes").split(u',', Qt::SkipEmptyParts);
    QMap<QString, int> counts; // sorted by name
    // Albums and songs are counted as separate items: an album with three songs of its genre adds
    // 1 when albums are asked for and 3 when songs are.
    for (const auto &n : nodes_)
        if (!n->genre.isEmpty() && (parent.isEmpty() || n->section == parent) &&
            (types.isEmpty() || types.contains(n->type)))
            ++counts[n->genre];
    QList<QPair<QString, int>> all;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        all.push_back({it.key(), it.value()});
    // True only when albums are the single type asked for, since then the count is a number of
    // albums.
    const bool albums = types == QStringList{"MusicAlbum"};
    return jsonAnswer(page<QPair<QString, int>>(all, req, [&](const QPair<QString, int> &g) {
        QJsonObject o{{"Name", g.first},
                      {"Id", genreId(g.first)},
                      {"ServerId", options_.serverId},
                      {"Type", "MusicGenre"},
                      {"ImageTags", QJsonObject{}}};
        if (!types.isEmpty()) {
            o.insert("ChildCount", g.second);
            if (albums)
                o.insert("AlbumCount", g.second);
        }
        return o;
    }));
}

FakeResponse FakeJellyfin::views() {
    QJsonArray out;
    for (const Section &s : options_.sections) {
        QJsonObject v{{"Id", s.id}, {"Name", s.title}, {"Type", "CollectionFolder"}};
        // A section without a type is sent without the member, not with an empty string.
        if (!s.collectionType.isEmpty())
            v.insert("CollectionType", s.collectionType);
        out.append(v);
    }
    return jsonAnswer(QJsonObject{{"Items", out}, {"TotalRecordCount", out.size()}});
}

FakeResponse FakeJellyfin::folders() {
    QJsonArray out;
    for (const Section &s : options_.sections)
        out.append(
            QJsonObject{{"Name", s.title}, {"ItemId", s.id}, {"Locations", QJsonArray::fromStringList(s.locations)}});
    return jsonAnswer(out);
}

// Answers everything under /Playlists: creating, renaming, and listing, adding, removing or moving
// entries. It runs under the lock taken in handle() and changes lists_ and idCounter_ directly.
FakeResponse FakeJellyfin::playlistCall(const QStringList &parts, const FakeRequest &req) {
    auto newEntryId = [this] {
        const quint64 a = splitmix(idCounter_);
        return hex32(a, splitmix(idCounter_));
    };
    if (parts.size() == 1 && req.method == "POST") {
        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        if (body.value("UserId").toString() != options_.userId)
            return FakeResponse::code(400);
        auto l = std::make_unique<List>();
        l->id = newEntryId();
        l->name = body.value("Name").toString();
        // Each song gets an entry id of its own, even when it is listed twice. The song ids are
        // stored without looking them up.
        for (const QJsonValue &v : body.value("Ids").toArray())
            l->entries.push_back({newEntryId(), v.toString()});
        // Copied first, because l is empty once it has been moved into lists_.
        const QString id = l->id;
        lists_.push_back(std::move(l));
        return jsonAnswer(QJsonObject{{"Id", id}});
    }
    List *list = nullptr;
    // A path without a list id matches nothing, so a GET of /Playlists itself ends in the 404
    // below.
    for (auto &l : lists_)
        if (parts.size() >= 2 && l->id == parts[1])
            list = l.get();
    if (!list)
        return FakeResponse::code(404);
    if (parts.size() == 2 && req.method == "POST") {
        // The present name is the fallback, so a body without a text under "Name" leaves it
        // unchanged.
        list->name = QJsonDocument::fromJson(req.body).object().value("Name").toString(list->name);
        return noContent();
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("Items")) {
        if (req.method == "GET") {
            const QStringList fields = decoded(req.query, "Fields").split(u',', Qt::SkipEmptyParts);
            QJsonArray out;
            for (const auto &e : list->entries) {
                // Entries whose song is not in the library are left out, and the total counts just
                // those sent.
                if (const Node *n = byId_.value(e.song)) {
                    QJsonObject o = json(*n, fields);
                    o.insert("PlaylistItemId", e.entryId);
                    out.append(o);
                }
            }
            return jsonAnswer(QJsonObject{{"Items", out}, {"TotalRecordCount", out.size()}});
        }
        if (req.method == "POST") {
            for (const QString &id : decoded(req.query, "ids").split(u',', Qt::SkipEmptyParts))
                list->entries.push_back({newEntryId(), id});
            return noContent();
        }
        if (req.method == "DELETE") {
            const QStringList gone = decoded(req.query, "entryIds").split(u',', Qt::SkipEmptyParts);
            // Goes by entry id, so removing one copy of a song leaves its other copies. Ids that
            // match nothing are ignored.
            list->entries.removeIf([&](const List::Entry &e) { return gone.contains(e.entryId); });
            return noContent();
        }
    }
    // The path reads /Playlists/<list>/Items/<entry>/Move/<index>, six parts in all.
    if (parts.size() == 6 && parts[2] == QLatin1String("Items") && parts[4] == QLatin1String("Move") &&
        req.method == "POST") {
        const auto at = std::find_if(list->entries.begin(), list->entries.end(),
                                     [&](const List::Entry &e) { return e.entryId == parts[3]; });
        if (at == list->entries.end())
            return FakeResponse::code(404);
        // A copy, because erasing ends the life of the element.
        const List::Entry moving = *at;
        list->entries.erase(at);
        // The index counts in the list without the moved entry. In A B C D, moving A to 2 leaves B
        // C D and gives B C A D; an index of 9 is cut to 3 and puts A last.
        const qsizetype to = std::clamp<qsizetype>(parts[5].toLongLong(), 0, list->entries.size());
        list->entries.insert(to, moving);
        return noContent();
    }
    return FakeResponse::code(404);
}

// Takes no lock, which holds only as long as keep reads fields that stay fixed after construction,
// such as type, section and album. The ids come in library order.
QStringList FakeJellyfin::idsWhere(const std::function<bool(const Node &)> &keep) const {
    QStringList out;
    for (const auto &n : nodes_)
        if (keep(*n))
            out << n->id;
    return out;
}

QStringList FakeJellyfin::artistIds(const QString &section) const {
    return idsWhere([&](const Node &n) { return n.type == QLatin1String("MusicArtist") && n.section == section; });
}

QStringList FakeJellyfin::albumIds(const QString &section) const {
    return idsWhere([&](const Node &n) { return n.type == QLatin1String("MusicAlbum") && n.section == section; });
}

QStringList FakeJellyfin::trackIds(const QString &section) const {
    return idsWhere([&](const Node &n) { return n.type == QLatin1String("Audio") && n.section == section; });
}

QStringList FakeJellyfin::albumTrackIds(const QString &album) const {
    return idsWhere([&](const Node &n) { return n.type == QLatin1String("Audio") && n.album == album; });
}

// Gives a library entry as a request with these fields would see it; playlists are not looked up,
// so their ids give an empty object.
QJsonObject FakeJellyfin::item(const QString &id) const {
    std::lock_guard g(mutex_);
    const Node *n = byId_.value(id);
    if (!n)
        return {};
    return json(*n, {"Path", "MediaSources", "SortName", "Genres", "PremiereDate", "ChildCount", "ProductionYear"});
}

QString FakeJellyfin::genreOf(const QString &id) const {
    std::lock_guard g(mutex_);
    const Node *n = byId_.value(id);
    return n ? n->genre : QString();
}

// The first id becomes the most recent play: going backwards through "a", "b" from a clock at 0
// gives b 1 and a 2. Unknown ids are skipped, and neither the play count nor the list behind
// played() changes.
void FakeJellyfin::markPlayed(const QStringList &songIds) {
    std::lock_guard g(mutex_);
    for (auto it = songIds.rbegin(); it != songIds.rend(); ++it)
        if (Node *n = byId_.value(*it))
            n->lastPlayed = ++playClock_;
}

// A second call for the same song replaces its file.
void FakeJellyfin::setAudio(const QString &id, const QString &file) {
    std::lock_guard g(mutex_);
    audio_.insert(id, file);
}

// Makes a list as a client's request would, but straight from a test, and can mark it as video,
// which the request cannot. Ids come from the same counter as in playlistCall().
QString FakeJellyfin::addPlaylist(const QString &name, const QStringList &songIds, bool video) {
    std::lock_guard g(mutex_);
    auto l = std::make_unique<List>();
    const quint64 a = splitmix(idCounter_);
    l->id = hex32(a, splitmix(idCounter_));
    l->name = name;
    l->video = video;
    for (const QString &s : songIds) {
        const quint64 b = splitmix(idCounter_);
        l->entries.push_back({hex32(b, splitmix(idCounter_)), s});
    }
    const QString id = l->id;
    lists_.push_back(std::move(l));
    return id;
}

// The caller must hold mutex_ for as long as it uses the pointer, since a delete request frees the
// list.
const FakeJellyfin::List *FakeJellyfin::findList(const QString &id) const {
    for (const auto &l : lists_)
        if (l->id == id)
            return l.get();
    return nullptr;
}

bool FakeJellyfin::hasPlaylist(const QString &id) const {
    std::lock_guard g(mutex_);
    return findList(id) != nullptr;
}

QString FakeJellyfin::playlistName(const QString &id) const {
    std::lock_guard g(mutex_);
    const List *l = findList(id);
    return l ? l->name : QString();
}

// In list order with repeats, so each position matches the same one in playlistEntryIds(). An
// unknown list gives an empty result, just like a list without entries.
QStringList FakeJellyfin::playlistSongs(const QString &id) const {
    std::lock_guard g(mutex_);
    QStringList out;
    if (const List *l = findList(id))
        for (const auto &e : l->entries)
            out << e.song;
    return out;
}

QStringList FakeJellyfin::playlistEntryIds(const QString &id) const {
    std::lock_guard g(mutex_);
    QStringList out;
    if (const List *l = findList(id))
        for (const auto &e : l->entries)
            out << e.entryId;
    return out;
}

QByteArray FakeJellyfin::playlistImage(const QString &id) const {
    std::lock_guard g(mutex_);
    const List *l = findList(id);
    return l ? l->image : QByteArray();
}

QStringList FakeJellyfin::playlistIds() const {
    std::lock_guard g(mutex_);
    QStringList out;
    for (const auto &l : lists_)
        out << l->id;
    return out;
}

// Songs reported by requests, in order and with repeats; those set through markPlayed() are not
// among them.
QStringList FakeJellyfin::played() const {
    std::lock_guard g(mutex_);
    return played_;
}

// Returns a copy made under the lock, so a test can go through it while further reports arrive.
QList<QPair<QString, QJsonObject>> FakeJellyfin::progress() const {
    std::lock_guard g(mutex_);
    return progress_;
}

QStringList FakeJellyfin::strayStops() const {
    std::lock_guard g(mutex_);
    return strayStops_;
}

QStringList FakeJellyfin::devices() const {
    std::lock_guard g(mutex_);
    return devices_;
}
