// The facade's server set, routing, pooling, name order and the operations built on them, over
// scripted in-process sources (the real clients against the fake servers are in PlexClientServersTest).
#include "Plex/PlexClient.h"
#include "Core/MemorySecretStore.h"
#include "Core/NotSignedIn.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Plex/LocalArt.h"
#include "Plex/ServerList.h"
#include "PlexFixture.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using testutil::await;

// Readable failures for key lists.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// What one scripted server holds and what it was asked.
struct Script {
    // The lists hold a server's own plain keys. Tags such as s1~ never appear here, so a tag seen
    // in a result was put on by the facade.
    QList<Artist> artists;
    QList<Album> albums;
    QList<Playlist> playlists;
    QList<Track> tracks;
    QList<ServerGenre> genres;         // the server's own genre list
    QMap<QString, QList<Album>> filed; // genre key -> the albums filed under it
    // Read afresh at every call, so a test can slow or speed up a server between two requests
    // without making new clients.
    int delayMs = 0;
    // While set, every call that goes through answer() throws a PlainError with this text, after
    // the delay has passed. reset() brings the server back.
    std::optional<QString> failWith;
    QSet<QString> failing; // these calls fail, whatever failWith says
    // A call is noted when it starts, before its delay and before it can fail, so failed calls are
    // listed too and the order is that of asking, not of answering.
    QStringList calls;
    // The keys of the latest createPlaylist or addToPlaylist. Each such call replaces them, so
    // check them before the next one.
    QStringList sentKeys;
};

// Calls under way across every scripted server, and the most under way at one time.
int busyNow = 0;
// This only ever rises, so a test that measures overlap sets both counters to 0 just before the
// call it measures.
int busyMost = 0;

// Set while a fixture ends: a scripted delay still under way ends at once, so that no call outlives its
// test (a coroutine still waiting at exit is a leak).
bool cutPauses = false;

// Waits in slices of at most 20 ms so that cutPauses is noticed soon: 30 ms is one slice of 20 and
// one of about 10. With 0 ms the loop never runs and the coroutine goes on without suspending, so
// calls without a delay do not overlap.
QCoro::Task<> pause(int ms) {
    QElapsedTimer since;
    since.start();
    while (!cutPauses && since.elapsed() < ms) {
        QTimer t;
        t.setSingleShot(true);
        t.start(int(std::min<qint64>(ms - since.elapsed(), 20)));
        co_await t;
    }
}

// g++ 12 moves from a member named in co_return: answer copies so the script keeps its lists.
template <typename T>
T copy(const T &v) {
    // Taking a const reference and returning by value forces a real copy, which leaves the
    // script's list filled for the next call.
    return v;
}

// A media source that answers from a Script instead of a network. Most methods first await
// answer(), which records, delays and perhaps fails the call, and only then read the script, so a
// list changed during the delay is seen in its new form. Methods that return directly are neither
// recorded nor delayed and cannot be made to fail. Results carry plain keys; tagging is left to
// the facade under test.
class ScriptedSource final : public MediaSource {
public:
    // The script is shared, not owned alone: when the facade replaces its clients, the new source
    // for the same server id goes on with the same lists, call record and failures.
    ScriptedSource(MediaServer server, std::shared_ptr<Script> script)
        : server_(std::move(server)), s_(std::move(script)) {}

    MediaServer server() const override { return server_; }
    QCoro::Task<QList<Artist>> artists(QString) override {
        co_await answer("artists");
        co_return copy(s_->artists);
    }
    QCoro::Task<QList<Album>> albums(QString) override {
        co_await answer("albums");
        co_return copy(s_->albums);
    }
    QCoro::Task<QList<Album>> recentlyAdded(int n) override {
        co_await answer(QStringLiteral("recentlyAdded(%1)").arg(n));
        co_return copy(s_->albums);
    }
    QCoro::Task<QList<Album>> recentlyPlayed(int n) override {
        co_await answer(QStringLiteral("recentlyPlayed(%1)").arg(n));
        co_return copy(s_->albums);
    }
    QCoro::Task<QList<Track>> recentlyAddedTracks(int n) override {
        co_await answer(QStringLiteral("recentlyAddedTracks(%1)").arg(n));
        co_return copy(s_->tracks);
    }
    QCoro::Task<QList<Album>> randomAlbums(int n) override {
        co_await answer(QStringLiteral("randomAlbums(%1)").arg(n));
        // mid() already makes a new list, so copy() is not needed here. Fewer than n albums simply
        // gives all there are.
        co_return s_->albums.mid(0, n);
    }
    QCoro::Task<TracksPage> tracksPage(qint64 start, int size, QString) override {
        co_await answer(QStringLiteral("tracksPage(%1,%2)").arg(start).arg(size));
        // The total is that of the whole list, whatever the page. A page of size 0 therefore
        // carries no tracks but still tells the count, which the paging test sees the facade use.
        co_return TracksPage{s_->tracks.mid(start, size), s_->tracks.size()};
    }
    QCoro::Task<QList<Track>> randomTracks(int n) override {
        co_await answer(QStringLiteral("randomTracks(%1)").arg(n));
        co_return s_->tracks.mid(0, n);
    }
    QCoro::Task<std::optional<Album>> album(QString key) override {
        co_await answer("album " + key);
        // The key must match the plain one in the script. A tagged key would find nothing, so a
        // hit also shows that the facade took the tag off.
        for (const Album &a : s_->albums)
            if (a.ratingKey == key)
                co_return a;
        co_return std::nullopt;
    }
    QCoro::Task<QList<Track>> albumTracks(QString key) override {
        co_await answer("albumTracks " + key);
        co_return copy(s_->tracks);
    }
    QCoro::Task<QList<Album>> artistAlbums(QString key) override {
        co_await answer("artistAlbums " + key);
        co_return copy(s_->albums);
    }
    QCoro::Task<QList<ServerGenre>> genres() override {
        co_await answer("genres");
        co_return copy(s_->genres);
    }
    QCoro::Task<QList<Album>> genreAlbums(QString key) override {
        co_await answer("genreAlbums " + key);
        // A genre with no entry in filed answers an empty list rather than failing.
        co_return s_->filed.value(key);
    }
    QCoro::Task<QList<Track>> artistTracks(QString key) override {
        co_await answer("artistTracks " + key);
        co_return copy(s_->tracks);
    }
    QCoro::Task<QList<Track>> searchTracks(QString) override {
        co_await answer("searchTracks");
        co_return copy(s_->tracks);
    }
    // Answers nothing at once, without going through answer(), so it leaves no trace in calls.
    QCoro::Task<std::optional<QList<float>>> loudness(QString, int) override { co_return std::nullopt; }
    QCoro::Task<SearchResults> search(QString) override {
        co_await answer("search");
        co_return SearchResults{s_->artists, s_->albums, s_->tracks, s_->playlists};
    }
    QCoro::Task<QList<Playlist>> playlists(QString) override {
        co_await answer("playlists");
        co_return copy(s_->playlists);
    }
    QCoro::Task<QList<Track>> playlistTracks(QString key) override {
        co_await answer("playlistTracks " + key);
        co_return copy(s_->tracks);
    }
    QCoro::Task<std::optional<Playlist>> createPlaylist(QString title, QStringList keys) override {
        co_await answer("createPlaylist " + title);
        s_->sentKeys = keys;
        // The fixed key and thumb let a test see both of them come back tagged, as s1~new and
        // s1~/thumb/new.
        co_return Playlist{QStringLiteral("new"), title, QStringLiteral("/thumb/new")};
    }
    QCoro::Task<> addToPlaylist(QString key, QStringList keys) override {
        co_await answer("addToPlaylist " + key);
        s_->sentKeys = keys;
    }
    // This and the other one-line methods that return at once accept the request and leave the
    // script unchanged.
    QCoro::Task<> removeFromPlaylist(QString, qint64) override { co_return; }
    QCoro::Task<> movePlaylistItem(QString, qint64, std::optional<qint64>) override { co_return; }
    QCoro::Task<> renamePlaylist(QString, QString) override { co_return; }
    QCoro::Task<> setPlaylistArt(QString key, QByteArray) override { co_await answer("setPlaylistArt " + key); }
    QCoro::Task<> deletePlaylist(QString) override { co_return; }
    QCoro::Task<> scrobble(QString, CancelToken) override { co_return; }
    QCoro::Task<> timeline(Track, QString, qint64, CancelToken) override { co_return; }
    std::optional<QUrl> artUrl(std::optional<QString> thumb, int px) const override {
        return QUrl(QStringLiteral("http://%1.art/%2?px=%3").arg(name(), thumb.value_or(QString())).arg(px));
    }
    std::optional<QUrl> partUrl(QString partKey) const override {
        return QUrl(QStringLiteral("http://%1.part/%2").arg(name(), partKey));
    }
    QCoro::Task<std::optional<QUrl>> streamUrl(QString ratingKey, QString partKey) override {
        co_await answer("streamUrl " + ratingKey + " " + partKey);
        // Both plain keys go into the address, so a test can check the server, the track and the
        // part in one comparison.
        co_return QUrl(QStringLiteral("http://%1.stream/%2?part=%3").arg(name(), ratingKey, partKey));
    }
    QCoro::Task<QList<MusicSection>> musicSections() override { co_return {}; }

private:
    // The server without an id needs some word here, as its addresses would otherwise have a host
    // that begins with a dot.
    QString name() const { return server_.id.isEmpty() ? QStringLiteral("untagged") : server_.id; }
    // The common path of the scripted calls: note the call, count it as under way, wait, count it
    // as ended, then fail or return. The caller reads its list from the script only after this
    // returns.
    QCoro::Task<> answer(QString call) {
        s_->calls << call;
        // Counted before the first suspension, so calls started together are all in the count
        // before any of them ends.
        busyMost = std::max(busyMost, ++busyNow);
        co_await pause(s_->delayMs);
        // Lowered before either throw. A failed call that stayed counted would keep busyNow above
        // 0, and the fixture's destructor would wait for it in vain.
        --busyNow;
        if (s_->failWith)
            throw PlainError(*s_->failWith);
        // Compared with the full recorded text, argument included: "genreAlbums x3" fails that one
        // listing and leaves "genreAlbums x1" alone.
        if (s_->failing.contains(call))
            throw PlainError(QStringLiteral("failed: ") + call);
    }

    MediaServer server_;
    std::shared_ptr<Script> s_;
};

// The defaults make a server that is both routed to and pooled. An empty token keeps it out of the
// client set altogether; empty sections keep it routable but out of the pool. The name comes from
// the id, so s1 is named S1 and the server without an id is Home.
MediaServer server(const QString &id, const QString &token = QStringLiteral("t"), const QStringList &sections = {"1"}) {
    MediaServer s;
    s.id = id;
    s.name = id.isEmpty() ? QStringLiteral("Home") : id.toUpper();
    // Only a filler, as the scripted source never connects to it.
    s.url = QStringLiteral("http://127.0.0.1:1");
    s.token = token;
    s.sections = sections;
    return s;
}

// The key doubles as the title. Without a part the track's partKey is left as it was, which is the
// case of a track that cannot be streamed.
Track track(const QString &key, const QString &part = {}) {
    Track t;
    t.ratingKey = key;
    t.title = key;
    if (!part.isEmpty())
        t.partKey = part;
    return t;
}

// Numbers start at 0, so prefix a with 100 gives a0 to a99 and a track's number is its place in
// the list.
QList<Track> numberedTracks(const QString &prefix, int n) {
    QList<Track> out;
    for (int i = 0; i < n; ++i)
        out << track(QStringLiteral("%1%2").arg(prefix).arg(i));
    return out;
}

// A facade over scripted servers. A test fills scripts by server id, writes a server list with
// configure(), then calls plex. The order of the members matters: settings uses dir and keychain,
// and the factory given to plex uses scripts and made, so plex comes after all of them and is
// destroyed before them.
struct FacadeTest : ::testing::Test {
    QTemporaryDir dir;
    MemorySecretStore keychain;
    Settings settings{dir.path(), &keychain};
    std::map<QString, std::shared_ptr<Script>> scripts; // by server id
    // Counts the clients the factory has made, over the whole test and not per server list.
    int made = 0;
    // Runs before any member is destroyed, so calls still waiting can finish while the scripts,
    // the settings and the facade are alive.
    ~FacadeTest() override {
        cutPauses = true;
        EXPECT_TRUE(testutil::spinUntil([] { return busyNow == 0; })) << "a scripted call did not end";
        // The flag is shared by all tests in the process; left set, it would cut every later
        // test's delays to nothing.
        cutPauses = false;
    }
    PlexClient plex{nullptr, &settings, [this](const MediaServer &s) -> PlexClient::Source {
                        ++made;
                        // The script is looked up by id, so a client made anew for a known server
                        // finds what the test has already filled in.
                        auto source = std::make_shared<ScriptedSource>(s, script(s.id));
                        // A call still waiting when its test ends resumes later: its source must
                        // still be there, as a real client in flight keeps itself.
                        static auto *inFlight = new std::vector<PlexClient::Source>;
                        // The vector is never deleted, so each source lives until the process
                        // ends, whatever the facade does with its own pointer.
                        inFlight->push_back(source);
                        return source;
                    }};

    // Makes the script on first use and returns the same one for that id from then on. A test may
    // therefore fill it before or after the client exists, and its contents outlast every
    // configure() in that test.
    std::shared_ptr<Script> script(const QString &id) {
        auto &slot = scripts[id];
        // slot refers to the map's own entry, so the assignment below stores the new script for
        // later calls.
        if (!slot)
            slot = std::make_shared<Script>();
        return slot;
    }
    // Only writes the stored list and tells the facade nothing. The facade finds the change itself
    // when it is next used.
    void configure(const QList<MediaServer> &servers) { ServerList::setServers(settings, servers); }
    QString idOf(const PlexClient::Source &s) const { return s ? s->server().id : QStringLiteral("<none>"); }
};

} // namespace

TEST_F(FacadeTest, ServerSetIsBuiltOnlyWhenTheStoredTextChanges) {
    EXPECT_TRUE(plex.all().isEmpty()); // nothing stored: an empty set
    EXPECT_EQ(made, 0);

    // The middle server has no token, so three servers are stored but only two clients are
    // expected.
    configure({server(""), server("s1a2b3", ""), server("s2")});
    QStringList ids;
    for (const auto &s : plex.all())
        ids << s->server().id;
    EXPECT_EQ(ids, (QStringList{"", "s2"})); // no token, no client
    EXPECT_EQ(made, 2);
    // This copy of the set holds shared pointers, which keep the first two clients alive after the
    // facade has replaced them. The checks on identity and on a client still held rest on that.
    const auto first = plex.all();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(plex.all().front().get(), first.front().get());

    // Only the name differs, yet that changes the stored text and so rebuilds the whole set: 2
    // clients made before plus 2 now is 4.
    MediaServer renamed = server("s2");
    renamed.name = QStringLiteral("Den");
    configure({server(""), server("s1a2b3", ""), renamed});
    const auto rebuilt = plex.all();
    EXPECT_EQ(made, 4); // every client is replaced, the unchanged server's too
    EXPECT_NE(rebuilt.front().get(), first.front().get());
    EXPECT_EQ(first.front()->server().id, ""); // a client still held stays usable

    settings.setServersJson(QStringLiteral("[{\"id\":1}]")); // does not decode: an empty set
    EXPECT_TRUE(plex.all().isEmpty());
    EXPECT_THROW(await(plex.artists("titleSort")), NotSignedIn);
}

namespace {
// Without a genre argument the album names none, like those of a server whose album listings leave
// genres out.
Album filedAlbum(const QString &key, std::optional<QString> genre = std::nullopt) {
    Album a;
    a.ratingKey = key;
    a.title = QStringLiteral("Album ") + key;
    a.genre = std::move(genre);
    return a;
}
// Puts key and genre in one string, such as s1~a=Jazz, so a single comparison checks the tag, the
// genre and the order. An album without a genre would show as a dash.
QStringList genreRows(const QList<Album> &albums) {
    QStringList out;
    for (const Album &a : albums)
        out << a.ratingKey + u'=' + a.genre.value_or(QStringLiteral("-"));
    return out;
}
} // namespace

// Albums by genre: a server whose albums name their genre is read as it is; one whose album listings name
// none is asked for its genre list and each genre's albums, which then carry that genre.
TEST_F(FacadeTest, GenresFromTheAlbumsOrFromTheServer) {
    // The two servers stand for the two ways. On s1 the albums name genres, and c, which has none,
    // gives no row. On s2 none does: f holds a null string, which counts as no genre, and the
    // nameless g3 is never asked for its albums.
    configure({server("s1"), server("s2")});
    script("s1")->albums = {filedAlbum("a", "Jazz"), filedAlbum("b", "Rock"), filedAlbum("c")};
    script("s1")->genres = {{"x", "Jazz"}}; // never asked: the albums say it themselves
    script("s2")->albums = {filedAlbum("d"), filedAlbum("e"), filedAlbum("f", QString())};
    script("s2")->genres = {{"g1", "Jazz"}, {"g2", "Folk"}, {"g3", QString()}};
    script("s2")->filed = {{"g1", {filedAlbum("d")}}, {"g2", {filedAlbum("d"), filedAlbum("e")}}};

    // An album filed under two genres comes once for each, so d appears as Jazz and again as Folk.
    // Rows follow the server order and, within s2, the order of its genre list.
    EXPECT_EQ(genreRows(await(plex.genreAlbums(std::nullopt))),
              (QStringList{"s1~a=Jazz", "s1~b=Rock", "s2~d=Jazz", "s2~d=Folk", "s2~e=Folk"}));
    EXPECT_FALSE(script("s1")->calls.contains("genres"));
    EXPECT_EQ(script("s2")->calls, (QStringList{"albums", "genres", "genreAlbums g1", "genreAlbums g2"}));

    // One genre: the genre list and its listing were kept, only the album listing is asked again.
    script("s2")->calls.clear();
    // The s1 albums are narrowed to Jazz from the album listing itself. s2 gets its album listing
    // again, then answers from the genre list and the g1 listing read in the first call.
    EXPECT_EQ(genreRows(await(plex.genreAlbums(QStringLiteral("Jazz")))), (QStringList{"s1~a=Jazz", "s2~d=Jazz"}));
    EXPECT_EQ(script("s2")->calls, (QStringList{"albums"}));

    // Clients made anew keep nothing; one genre, in any Unicode composition: only its albums are asked for.
    configure({server("s1"), server("s2", QStringLiteral("t2"))});
    // The scripts outlive the clients, so the calls noted so far must be dropped before counting
    // those of the new client.
    script("s2")->calls.clear();
    EXPECT_EQ(genreRows(await(plex.genreAlbums(QStringLiteral("Jazz")))), (QStringList{"s1~a=Jazz", "s2~d=Jazz"}));
    EXPECT_EQ(script("s2")->calls, (QStringList{"albums", "genres", "genreAlbums g1"}));
    // Another new token replaces the clients once more. Without it, s2's kept genre list would
    // still be in use and the g4 genre set next would not be seen.
    configure({server("s1"), server("s2", QStringLiteral("t3"))});
    script("s2")->genres = {{"g4", QStringLiteral("Chanson franc\u0327aise")}};
    script("s2")->filed = {{"g4", {filedAlbum("e")}}};
    // The server spells the letter as c plus a combining cedilla, the request as one character.
    // They must match, and the row keeps the server's spelling.
    EXPECT_EQ(genreRows(await(plex.genreAlbums(QStringLiteral("Chanson fran\u00e7aise")))),
              (QStringList{QStringLiteral("s2~e=Chanson franc\u0327aise")}));

    // A failing server is left out; the other's genres still come.
    script("s2")->failWith = QStringLiteral("down");
    EXPECT_EQ(genreRows(await(plex.genreAlbums(std::nullopt))), (QStringList{"s1~a=Jazz", "s1~b=Rock"}));
}

// A server's genre listings are asked a few at a time; a failed one fails the whole, and the listings read
// before it are not asked again.
TEST_F(FacadeTest, GenreListingsAFewAtATime) {
    configure({server("s1")});
    std::shared_ptr<Script> s1 = script("s1");
    s1->albums = {filedAlbum("a")};
    for (int i = 0; i < 20; ++i) {
        const QString key = QStringLiteral("g%1").arg(i);
        s1->genres << ServerGenre{key, QStringLiteral("Genre %1").arg(i)};
        s1->filed.insert(key, {filedAlbum(QStringLiteral("a%1").arg(i))});
    }
    // The delay makes the listings overlap. At 0 ms each would end before the next began and the
    // peak would be 1, whatever the limit.
    s1->delayMs = 5;
    busyNow = busyMost = 0;
    const QList<Album> all = await(plex.genreAlbums(std::nullopt));
    EXPECT_EQ(all.size(), 20);
    EXPECT_EQ(busyMost, GenreFiling::listingsAtOnce);
    EXPECT_EQ(s1->calls.size(), 22); // the albums, the genre list and 20 listings

    // A second server fails its third listing: it is left out, the listings read are kept, and the next
    // try asks only for the album listing and the failed one.
    configure({server("s1"), server("s2")});
    std::shared_ptr<Script> s2 = script("s2");
    s2->albums = {filedAlbum("b")};
    s2->genres = {{"x1", "One"}, {"x2", "Two"}, {"x3", "Three"}, {"x4", "Four"}};
    s2->filed = {{"x1", {filedAlbum("b1")}}, {"x2", {filedAlbum("b2")}}, {"x4", {filedAlbum("b4")}}};
    // x3 also has no albums filed, so once it stops failing it answers an empty list. That is why
    // the later rows hold One, Two and Four but no Three.
    s2->failing = {"genreAlbums x3"};
    s2->delayMs = 1; // every listing under way before the first answers
    // Only the 20 rows of s1 arrive. The two s2 listings that were read before the failure are not
    // shown as a partial result.
    EXPECT_EQ(await(plex.genreAlbums(std::nullopt)).size(), 20);
    EXPECT_EQ(s2->calls, (QStringList{"albums", "genres", "genreAlbums x1", "genreAlbums x2", "genreAlbums x3",
                                      "genreAlbums x4"}));
    // configure() is deliberately not called here: new clients would have lost the kept listings,
    // and all four would be asked for again.
    s2->failing.clear();
    s2->calls.clear();
    // Skips the 20 rows of s1, which come first because it is first in the list.
    EXPECT_EQ(genreRows(await(plex.genreAlbums(std::nullopt))).mid(20),
              (QStringList{"s2~b1=One", "s2~b2=Two", "s2~b4=Four"}));
    EXPECT_EQ(s2->calls, (QStringList{"albums", "genreAlbums x3"}));
}

TEST_F(FacadeTest, RoutingFollowsTheTable) {
    configure({server(""), server("s1a2b3"), server("s7", "")});
    struct Row {
        QString key;
        QString server;
        QString local;
    };
    // The key is split at its first tilde, so s1a2b3~a~b leaves a~b. A prefix that names no server
    // with a token is not a tag: the whole key, tilde included, goes to the server without an id.
    const Row rows[] = {
        {"s1a2b3~5120", "s1a2b3", "5120"},  {"5120", "", "5120"},
        {"s9z9z9~5120", "", "s9z9z9~5120"}, {"~5120", "", "~5120"},
        {"s1a2b3~a~b", "s1a2b3", "a~b"},    {"s7~5120", "", "s7~5120"}, // a server without a token is not routed to
    };
    for (const Row &r : rows) {
        const auto hit = plex.route(r.key);
        ASSERT_TRUE(hit) << r.key.toStdString();
        EXPECT_EQ(hit->first->server().id, r.server) << r.key.toStdString();
        EXPECT_EQ(hit->second, r.local) << r.key.toStdString();
    }

    configure({server("s1"), server("s2", "t", {})});
    // With no untagged server in the list there is nothing to fall back on, so a plain key gets no
    // route.
    EXPECT_FALSE(plex.route("5120")); // only tagged servers: nowhere
    const auto noSections = plex.route("s2~9");
    ASSERT_TRUE(noSections); // routable without sections...
    EXPECT_EQ(noSections->first->server().id, "s2");
    ASSERT_EQ(plex.sources().size(), 1); // ...but not pooled
    EXPECT_EQ(plex.sources().front()->server().id, "s1");
    // keys() keeps those that route to the given source and strips their tag. s2~2 belongs
    // elsewhere, and 4 and s9~5 route nowhere, which leaves 1 and 3.
    EXPECT_EQ(plex.keys({"s1~1", "s2~2", "s1~3", "4", "s9~5"}, plex.sources().front()), (QStringList{"1", "3"}));
}

TEST_F(FacadeTest, PoolJoinsInSourceOrderAndDropsFailures) {
    configure({server(""), server("s1"), server("s2")});
    script("")->albums = {{"a"}};
    script("s1")->albums = {{"b"}};
    script("s2")->albums = {{"c"}};
    // Answers arrive third, first, second.
    script("")->delayMs = 40;
    script("s1")->delayMs = 70;
    script("s2")->delayMs = 10;
    EXPECT_EQ(ratingKeys(await(plex.recentlyAdded(12))), (QStringList{"a", "s1~b", "s2~c"}));
    EXPECT_EQ(script("s1")->calls, (QStringList{"recentlyAdded(12)"}));

    script("s1")->failWith = "s1 down";
    // A failure is dropped as long as another server answers; the list is simply shorter and
    // nothing is thrown.
    EXPECT_EQ(ratingKeys(await(plex.recentlyAdded(12))), (QStringList{"a", "s2~c"}));

    script("")->failWith = "home down";
    // Two servers now fail and the third answers with nothing, which must still count as success
    // and not as all having failed.
    script("s2")->albums.clear();
    EXPECT_TRUE(await(plex.recentlyAdded(12)).isEmpty()); // an empty answer is an answer

    script("s2")->failWith = "s2 down";
    try {
        await(plex.recentlyAdded(12));
        FAIL() << "all failed, nothing thrown";
    } catch (const PlainError &e) {
        EXPECT_EQ(e.message(), "s1 down"); // the slowest failure arrived last
    }
}

TEST_F(FacadeTest, PoolWithOneSourcePassesItsErrorAndAsksAllAtOnce) {
    configure({server("s1")});
    script("s1")->failWith = "only one";
    try {
        await(plex.albums("titleSort"));
        FAIL();
    } catch (const PlainError &e) {
        EXPECT_EQ(e.message(), "only one");
    }

    configure({server("s1"), server("s2"), server("s3")});
    // The script kept its failure when the client was replaced, so it has to be lifted by hand.
    script("s1")->failWith.reset();
    for (const char *id : {"s1", "s2", "s3"})
        script(id)->delayMs = 150;
    busyNow = busyMost = 0;
    await(plex.albums("addedAt:desc"));
    // All three calls are counted before the first of them ends, so a peak of 3 shows they
    // overlapped. Asking in turn would give 1.
    EXPECT_EQ(busyMost, 3) << "the servers were asked one after another"; // the slowest, not the sum
}

TEST_F(FacadeTest, ByNameSortsAcrossServersOnly) {
    configure({server(""), server("s1")});
    script("")->artists = {{"1", "b", "b"}, {"2", "A", "A"}};
    script("s1")->artists = {{"3", "c", "c"}};
    struct Row {
        QString sort;
        QStringList keys;
    };
    // Sorting by title ignores case, so A comes before b. For addedAt the facade does not reorder
    // but joins the answers in server order, 1 and 2 before s1~3.
    const Row rows[] = {
        {"titleSort", {"2", "1", "s1~3"}},
        {"titleSort:desc", {"s1~3", "1", "2"}},
        {"addedAt:desc", {"1", "2", "s1~3"}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ratingKeys(await(plex.artists(r.sort))), r.keys) << r.sort.toStdString();

    // Digits by value; equal names keep the joined order, reversed for descending.
    script("")->albums = {{"x", "Track 10"}, {"y", "same"}};
    script("s1")->albums = {{"z", "Track 2"}, {"w", "Same"}};
    // same and Same compare equal, so y stays ahead of s1~w as in the joined list, and Track 2
    // precedes Track 10 because 2 is less than 10. The descending result is the exact reverse,
    // equal names included.
    EXPECT_EQ(ratingKeys(await(plex.albums("titleSort"))), (QStringList{"y", "s1~w", "s1~z", "x"}));
    EXPECT_EQ(ratingKeys(await(plex.albums("titleSort:desc"))), (QStringList{"x", "s1~z", "s1~w", "y"}));

    configure({server(""), server("s1", "t", {})}); // one usable server keeps its own order
    // Sorted by name, y would come before x. The order x, y shows that a lone source's answer is
    // passed on as it came.
    EXPECT_EQ(ratingKeys(await(plex.albums("titleSort"))), (QStringList{"x", "y"}));
}

TEST_F(FacadeTest, RandomListsSplitOrShareTheCount) {
    configure({server(""), server("s1"), server("s2")});
    script("")->tracks = numberedTracks("a", 200);
    script("s1")->tracks = numberedTracks("b", 200);
    script("s2")->tracks = numberedTracks("c", 200);
    // Each server is asked for the count divided by the number of servers, plus one: 100 / 3 is
    // 33, so 34 each. The 102 tracks joined are then cut to 100.
    EXPECT_EQ(await(plex.randomTracks(100)).size(), 100);
    for (const char *id : {"", "s1", "s2"})
        EXPECT_EQ(script(id)->calls, (QStringList{"randomTracks(34)"}));

    // The same sum gives 0 / 3 + 1 = 1, so the servers are still asked for a track each, but the
    // result is cut to none.
    EXPECT_TRUE(await(plex.randomTracks(0)).isEmpty());
    EXPECT_EQ(script("s1")->calls.back(), "randomTracks(1)");

    configure({server("")});
    EXPECT_EQ(await(plex.randomTracks(100)).size(), 100);
    // With a single server the share is 100 / 1 + 1 = 101, again cut to 100.
    EXPECT_EQ(script("")->calls.back(), "randomTracks(101)");

    configure({server(""), server("s1")});
    for (const char *id : {"", "s1"})
        for (int i = 0; i < 400; ++i)
            script(id)->albums << Album{QStringLiteral("%1").arg(i)};
    // Albums are not shared out: both servers are asked for the full 500. Each holds 400, so 800
    // come back and are cut to 500.
    const QList<Album> albums = await(plex.randomAlbums(500));
    EXPECT_EQ(albums.size(), 500);
    EXPECT_EQ(script("s1")->calls.back(), "randomAlbums(500)");
    EXPECT_EQ(script("")->calls.back(), "randomAlbums(500)");
}

TEST_F(FacadeTest, TracksPageRunsAcrossServersInTurn) {
    configure({server(""), server("s1")});
    script("")->tracks = numberedTracks("a", 100);
    script("s1")->tracks = numberedTracks("b", 50);
    struct Row {
        qint64 start;
        int size;
        QString first;
        QString last;
        int count;
        QStringList homeCalls;
        QStringList s1Calls;
    };
    // The tracks of all servers form one run, 0 to 99 at home and 100 to 149 on s1. Size-0 pages
    // fetch the totals first. Start 90 with size 20 takes a90 to a99 from home, then the missing
    // 10 from s1. Start 120 is place 20 on s1, so home is asked only for its total. Start 150 is
    // past the end and asks for no tracks.
    const Row rows[] = {
        {0, 30, "a0", "a29", 30, {"tracksPage(0,0)", "tracksPage(0,30)"}, {"tracksPage(0,0)"}},
        {90, 20, "a90", "s1~b9", 20, {"tracksPage(0,0)", "tracksPage(90,20)"}, {"tracksPage(0,0)", "tracksPage(0,10)"}},
        {120, 20, "s1~b20", "s1~b39", 20, {"tracksPage(0,0)"}, {"tracksPage(0,0)", "tracksPage(20,20)"}},
        {150, 20, "", "", 0, {"tracksPage(0,0)"}, {"tracksPage(0,0)"}},
    };
    for (const Row &r : rows) {
        script("")->calls.clear();
        script("s1")->calls.clear();
        const TracksPage page = await(plex.tracksPage(r.start, r.size, "titleSort"));
        EXPECT_EQ(page.total, 150);
        ASSERT_EQ(page.tracks.size(), r.count) << r.start;
        // An empty page has no first or last track to look at.
        if (r.count) {
            EXPECT_EQ(page.tracks.front().ratingKey, r.first);
            EXPECT_EQ(page.tracks.back().ratingKey, r.last);
        }
        EXPECT_EQ(script("")->calls, r.homeCalls) << r.start;
        EXPECT_EQ(script("s1")->calls, r.s1Calls) << r.start;
    }

    configure({server("s1")}); // one server: its page and total, tagged
    script("s1")->calls.clear();
    const TracksPage one = await(plex.tracksPage(5, 3, "titleSort"));
    EXPECT_EQ(one.total, 50);
    EXPECT_EQ(ratingKeys(one.tracks), (QStringList{"s1~b5", "s1~b6", "s1~b7"}));
    // With one server there is no size-0 request first, as the page itself already brings the
    // total.
    EXPECT_EQ(script("s1")->calls, (QStringList{"tracksPage(5,3)"}));

    script("s1")->failWith = "gone";
    configure({server(""), server("s1")});
    EXPECT_THROW(await(plex.tracksPage(0, 10, "titleSort")), PlainError); // any failure fails the page
    configure({});
    EXPECT_THROW(await(plex.tracksPage(0, 10, "titleSort")), NotSignedIn);
}

TEST_F(FacadeTest, PlaylistsAreMadeAndFilledOnTheRightServer) {
    configure({server(""), server("s1")});
    const QString other = QStringLiteral("Those songs are on a different server than this playlist");
    // Both an empty list and a list with no song on the playlist's server are refused with the
    // same message.
    for (const QStringList &songs : {QStringList{}, QStringList{"5", "6"}}) {
        try {
            await(plex.addToPlaylist("s1~p", songs));
            FAIL();
        } catch (const PlainError &e) {
            EXPECT_EQ(e.message(), other);
        }
    }
    // In a mixed list the songs of other servers are left out without an error, and the rest go in
    // their given order with the tag removed.
    await(plex.addToPlaylist("s1~p", {"5", "s1~7", "s1~8", "6"}));
    EXPECT_EQ(script("s1")->calls.back(), "addToPlaylist p");
    EXPECT_EQ(script("s1")->sentKeys, (QStringList{"7", "8"}));

    // Without songs there is no server to choose, so the result is empty and s1 is not asked. An
    // empty playlist needs createEmptyPlaylist, which takes the server id.
    EXPECT_FALSE(await(plex.createPlaylist("Mix", {})));
    EXPECT_TRUE(script("s1")->calls.filter("createPlaylist").isEmpty());
    // The playlist is made on s1, where the first song is; the home song 5 is dropped and only
    // s1's keys are sent.
    const auto made = await(plex.createPlaylist("Mix", {"s1~7", "5", "s1~8"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->ratingKey, "s1~new");
    EXPECT_EQ(made->thumb, "s1~/thumb/new");
    EXPECT_EQ(script("s1")->sentKeys, (QStringList{"7", "8"}));

    const auto empty = await(plex.createEmptyPlaylist("Empty", QStringLiteral("s9")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->ratingKey, "new"); // no such server: the first usable one
    EXPECT_EQ(await(plex.createEmptyPlaylist("Empty", QStringLiteral("s1")))->ratingKey, "s1~new");
    EXPECT_EQ(plex.playlistServers(), (QList<QPair<QString, QString>>{{"", "Home"}, {"s1", "S1"}}));

    configure({server("s1")});
    // Both keys are plain and the list no longer has an untagged server. The missing route is
    // reported as NotSignedIn, not as songs on a different server.
    EXPECT_THROW(await(plex.addToPlaylist("p", {"p"})), NotSignedIn); // routes nowhere
    EXPECT_THROW(await(plex.albumTracks("9")), NotSignedIn);
}

TEST_F(FacadeTest, SetPlaylistArtAnswersTheNewThumb) {
    configure({server(""), server("s1")});
    script("s1")->playlists = {{"p", "Mix", QStringLiteral("/pl/p/thumb/2")}, {"q", "Other"}};
    EXPECT_EQ(await(plex.setPlaylistArt("s1~p", "jpeg")), "s1~/pl/p/thumb/2");
    // The picture is sent first and the playlists are read afterwards, since only that later
    // listing can hold the new thumb.
    EXPECT_EQ(script("s1")->calls.mid(0, 2), (QStringList{"setPlaylistArt p", "playlists"}));
    // When the listing has no playlist with that key, the answer is empty rather than an error.
    EXPECT_FALSE(await(plex.setPlaylistArt("s1~gone", "jpeg")));
    EXPECT_FALSE(await(plex.setPlaylistArt("s1~q", "jpeg"))); // listed without a thumb
}

TEST_F(FacadeTest, RoutedListsAndSearchAreTagged) {
    configure({server(""), server("s1")});
    script("")->tracks = {track("1")};
    script("s1")->tracks = {track("2")};
    script("")->artists = {{"a1"}};
    script("s1")->artists = {{"a2"}};
    script("s1")->albums = {{"al", "Album"}};
    // Only s1 is asked, with the plain key al, and the track it returns gets the s1 tag back.
    EXPECT_EQ(ratingKeys(await(plex.albumTracks("s1~al"))), (QStringList{"s1~2"}));
    EXPECT_EQ(script("s1")->calls.back(), "albumTracks al");
    EXPECT_EQ(await(plex.album("s1~al"))->ratingKey, "s1~al");
    EXPECT_FALSE(await(plex.album("s1~none")));

    const SearchResults found = await(plex.search("x"));
    // The search goes to both servers. Keys from the untagged server stay plain, and each kind of
    // result is joined in server order.
    EXPECT_EQ(ratingKeys(found.artists), (QStringList{"a1", "s1~a2"}));
    EXPECT_EQ(ratingKeys(found.tracks), (QStringList{"1", "s1~2"}));
    EXPECT_EQ(ratingKeys(found.albums), (QStringList{"s1~al"}));
}

TEST_F(FacadeTest, ArtworkComesFromTheThumbsServerOrTheLocalCovers) {
    configure({server(""), server("s1")});
    EXPECT_EQ(plex.artUrl(QStringLiteral("s1~/t/1"), 300), QUrl("http://s1.art//t/1?px=300"));
    EXPECT_FALSE(plex.artUrl(std::nullopt, 300));
    EXPECT_FALSE(plex.artUrl(QString(), 300));

    const QString covers = LocalArt::directory();
    ASSERT_TRUE(QDir().mkpath(covers));
    QFile cover(QDir(covers).filePath("p1-0a1b2c3d.jpg"));
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write("jpeg");
    cover.close();
    QTemporaryDir outside;
    QFile secret(QDir(outside.path()).filePath("secret.jpg"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // The link sits in the covers directory but leads to a file outside it, so the name alone does
    // not show where it ends.
    ASSERT_TRUE(QFile::link(secret.fileName(), QDir(covers).filePath("link.jpg")));
    ASSERT_TRUE(QDir(covers).mkdir("folder"));

    EXPECT_EQ(plex.artUrl(QStringLiteral("local:p1-0a1b2c3d.jpg"), 300), QUrl::fromLocalFile(cover.fileName()));
    // None of these names a plain file directly in the covers directory: they are empty, a
    // directory, absent, outside, or a link. The one through folder/.. would lead back to the real
    // cover and is refused all the same, as a name may not contain a path.
    for (const char *bad : {"local:", "local:.", "local:..", "local:missing.jpg", "local:../Application Support",
                            "local:folder", "local:folder/../p1-0a1b2c3d.jpg", "local:link.jpg"}) {
        EXPECT_FALSE(plex.artUrl(QString::fromLatin1(bad), 300)) << bad;
    }
    configure({}); // local covers need no server
    EXPECT_TRUE(plex.artUrl(QStringLiteral("local:p1-0a1b2c3d.jpg"), 300));
}

TEST_F(FacadeTest, StreamUrlNowWaitsForTheGuiThread) {
    configure({server(""), server("s1")});
    EXPECT_FALSE(await(plex.streamUrl(track("s1~5")))); // no part
    const Track song = track("s1~5", "s1~/library/parts/5/file.flac");
    const auto expected = await(plex.streamUrl(song));
    ASSERT_TRUE(expected);
    // The track and part keys each carry a tag, and both must be gone from the address the source
    // builds.
    EXPECT_EQ(*expected, QUrl("http://s1.stream/5?part=/library/parts/5/file.flac"));

    // The test itself runs on the GUI thread. Blocking there would stop the event loop that the
    // answer needs, so the call gives up instead of waiting.
    EXPECT_FALSE(plex.streamUrlNow(song)); // refused on the GUI thread

    // The delay makes the worker really wait while the GUI thread goes on running its event loop.
    script("s1")->delayMs = 30;
    EXPECT_EQ(streamUrlFromWorker(plex, song), expected);
}

TEST_F(FacadeTest, StreamUrlNowIsReleasedAtShutdown) {
    configure({server("s1")});
    script("s1")->delayMs = 2 * testutil::kHangMs; // only the release ends the wait within the test's patience
    std::atomic<bool> done = false;
    // Starts with a value, so that an empty result at the end proves the worker stored one.
    std::optional<QUrl> got = QUrl("x:");
    QElapsedTimer t;
    t.start();
    std::thread worker([&] {
        got = plex.streamUrlNow(track("s1~5", "s1~/p"));
        done = true;
    });
    // Gives the worker time to enter its wait while the event loop runs, so the release below
    // meets a caller that is already blocked.
    testutil::spinFor(50);
    EXPECT_FALSE(done);
    plex.release();
    EXPECT_TRUE(testutil::spinUntil([&] { return done.load(); }));
    // got is a plain variable written by the worker, so it is read only after the join.
    worker.join();
    EXPECT_FALSE(got);
    // The source takes twice this long to answer, so a shorter time shows that the release ended
    // the wait.
    EXPECT_LT(t.elapsed(), testutil::kHangMs);
    std::thread later([&] { got = plex.streamUrlNow(track("s1~5", "s1~/p")); });
    // No events are processed during this join, so it can end only if the call returns without any
    // help from the GUI thread.
    later.join(); // refused at once after shutdown
    EXPECT_FALSE(got);
}

TEST_F(FacadeTest, StreamUrlNowGivesUpAfterItsLimit) {
    configure({server("s1")});
    script("s1")->delayMs = 2 * testutil::kHangMs;
    // Far below the scripted delay, so the empty answer can come only from the limit. The scripted
    // call left behind is cut short by the fixture's destructor.
    plex.setStreamUrlNowTimeout(100);
    EXPECT_FALSE(streamUrlFromWorker(plex, track("s1~5", "s1~/p"))); // long before the source answers
}

TEST_F(FacadeTest, ReadersOnOtherThreadsSeeWholeSetsWhileTheListChanges) {
    configure({server(""), server("s1")});
    std::atomic<bool> stop = false;
    // The readers only count mismatches here; the check itself is made on the main thread after
    // they have ended.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const auto hit = plex.route(QStringLiteral("s1~9"));
                // Every list written names s1: a reader sees one whole set or the next.
                if (!hit || hit->first->server().id != u"s1" || hit->second != u"9")
                    ++wrong;
                const auto art = plex.artUrl(QStringLiteral("s1~/t"), 10);
                if (!art || art->host() != u"s1.art")
                    ++wrong;
            }
        });
    // A new name each time changes the stored text, so every turn gives the facade a new set to
    // build while the readers are using it.
    for (int i = 0; i < 200; ++i) {
        MediaServer renamed = server("s1");
        renamed.name = QString::number(i);
        configure({server(""), renamed});
    }
    // Must be set before the joins, as the readers loop until they see it.
    stop = true;
    for (auto &r : readers)
        r.join();
    EXPECT_EQ(wrong, 0);
    // The last turn wrote 199, and s1 is last in the list, so the facade must have ended on the
    // newest set.
    EXPECT_EQ(plex.all().back()->server().name, "199");
}
