/*
 * Runs a StemServer client against a fake server held by the fixture and checks what it stores,
 * reports and sends. A typical test sets the fake's next answers, awaits refresh() or pollQueue(),
 * then looks at three places: the client's own state, the index and ETag files in a temporary
 * folder, and the requests the fake recorded. Settings are shared by fixture and client, so a test
 * changes the address, token or off switch while the client lives. The background loops stay
 * asleep because the app is marked as not in use; one test wakes them on purpose. Later tests
 * cover ordering, with slow answers and with reader threads.
 */
#include "Stems/StemServer.h"
#include "Core/AppActivity.h"
#include "Core/Http.h"
#include "Core/HttpError.h"
#include "Core/MemorySecretStore.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "support/FakeStemServer.h"
#include "support/FileText.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using testutil::readFile;
using testutil::writeFile;

namespace {
// Tests compare the stored file with these exact bytes, so reformatting this text is harmless only
// if it stays one shared constant. The duration is in seconds: 164.2 here is matched by tracks of
// 164000 ms below. The second stem has no mtime, and it must still load.
const QByteArray oneSong = R"({"version":2,"tracks":[{"key":"Artist/Album/01 Song","source":"Artist/Album/01 Song.flac",
  "duration":164.2,"stems":[{"name":"vocals","file":"vocals.flac","size":100,"mtime":5},
  {"name":"drums","file":"drums.flac","size":200}]}]})";
// Has no version, durations or stems, and it still counts as a valid index. Its two entries
// against the one in oneSong let a test tell by size which index is loaded.
const QByteArray twoSongs =
    R"({"tracks":[{"key":"A/B/1","source":"A/B/1.flac"},{"key":"A/B/2","source":"A/B/2.flac"}]})";

// Every track gets the same rating key, so the tests tell tracks apart by path, length or stem
// key. A length of 0 stands for unknown.
Track track(const QString &path, qint64 ms = 0) {
    Track t;
    t.ratingKey = QStringLiteral("1");
    t.partFile = path;
    t.durationMs = ms;
    return t;
}

// Members are destroyed in reverse order, so http goes before the settings, and the settings
// before the secret store they point to. A client from make() is a local of the test body and is
// gone before any of them, which matters because it is handed raw pointers.
struct StemServerTest : ::testing::Test {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Http> http;
    FakeStemServer fake;

    void SetUp() override {
        // The loops wait while the app is not in use, so each test drives the client by hand.
        AppActivity::setPhone(false);
        AppActivity::setCar(false);
        settings = std::make_unique<Settings>(dir.filePath("prefs"), &secrets);
        // The two extra slashes check that the client trims the address: FileUrls expects a single
        // slash between the address and "file".
        settings->setStemUrl(fake.address() + "//");
        http = std::make_unique<Http>(6, 30, dir.filePath("http"));
    }
    // The activity flags are static and outlive the fixture. Without the reset, a test that ends
    // with the car flag set would pass it on to the next one.
    void TearDown() override { AppActivity::resetForTests(); }

    // Every client made in one test reads the same folder, so files written before the call are
    // what the new client finds at start.
    std::unique_ptr<StemServer> make() { return std::make_unique<StemServer>(http.get(), settings.get(), dir.path()); }
    QString indexPath() const { return dir.filePath("stem_index.json"); }
    QString etagPath() const { return dir.filePath("stem_index.etag"); }
};
} // namespace

// The stored index is read during construction, so it can be used at once. The status stays
// unknown because no server has answered yet.
TEST_F(StemServerTest, LoadsTheStoredIndexAtStartWithoutRequests) {
    writeFile(indexPath(), oneSong);
    auto s = make();
    EXPECT_EQ(s->index()->entries().size(), 1);
    EXPECT_EQ(s->index()->entries()[0].stems.size(), 2);
    EXPECT_EQ(s->status(), StemServerStatus::unknown());
    // Gives the background loops time to send something by mistake before the request list is
    // checked.
    testutil::spinFor(50);
    EXPECT_TRUE(fake.peer().requests().empty());
}

TEST_F(StemServerTest, UnreadableStoredIndexStartsEmpty) {
    // This is valid JSON, but its top level is an array where an object is needed, so it counts as
    // no index.
    writeFile(indexPath(), "[1,2,3]");
    EXPECT_TRUE(make()->index()->entries().isEmpty());
    // The switch is set before the second client is made, because the test is about what the
    // constructor does. The file is valid this time, so an empty index can come only from the
    // switch.
    settings->setStemServerOff(true);
    writeFile(indexPath(), oneSong);
    auto off = make();
    EXPECT_TRUE(off->index()->entries().isEmpty()); // not read while switched off
    EXPECT_EQ(off->status(), StemServerStatus::off());
}

TEST_F(StemServerTest, RefreshWithETagsAnd304) {
    fake.setFfmpeg(true);
    fake.setIndex(oneSong, "W/\"v1\"");
    auto s = make();
    int calls = 0;
    s->addIndexListener([&] { ++calls; });

    testutil::await(s->refresh());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s->status(), StemServerStatus::online(1, true));
    EXPECT_TRUE(s->transcode());
    EXPECT_EQ(readFile(indexPath()), oneSong); // byte for byte
    EXPECT_EQ(readFile(etagPath()), "W/\"v1\"");
    EXPECT_TRUE(fake.requests("/api/index").back().header("If-None-Match").isEmpty());

    // Unchanged: 304, nothing replaced, no listener.
    auto before = s->index();
    testutil::await(s->refresh());
    EXPECT_EQ(fake.requests("/api/index").back().header("If-None-Match"), "W/\"v1\"");
    EXPECT_EQ(calls, 1);
    // Compares the index handle itself, not its content: after a 304 the client must keep the very
    // same object.
    EXPECT_EQ(s->index(), before);
    EXPECT_EQ(s->status(), StemServerStatus::online(1, true));

    // Changed without an ETag: the index and its file change, the old ETag file stays.
    fake.setIndex(twoSongs);
    testutil::await(s->refresh());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(s->index()->entries().size(), 2);
    EXPECT_EQ(readFile(indexPath()), twoSongs);
    EXPECT_EQ(readFile(etagPath()), "W/\"v1\"");

    // Forced: no If-None-Match even with an ETag stored; listeners run even for equal content.
    fake.setIndex(twoSongs, "\"v2\"");
    testutil::await(s->refresh(true));
    EXPECT_TRUE(fake.requests("/api/index").back().header("If-None-Match").isEmpty());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(readFile(etagPath()), "\"v2\"");

    // Without the index file the stored ETag is not used.
    QFile::remove(indexPath());
    // The client still holds the index in memory here, but the missing file decides. Sending the
    // ETag could bring a 304 with no body, and the file would then never be written again. The
    // full answer also runs the listener once more.
    testutil::await(s->refresh());
    EXPECT_TRUE(fake.requests("/api/index").back().header("If-None-Match").isEmpty());
    EXPECT_EQ(calls, 4);
}

// After one good refresh, each case breaks one thing and refreshes again. The status must turn
// offline with a reason and the cached track count, while the index, its file and the listener
// count stay as they were.
TEST_F(StemServerTest, FailuresKeepTheIndex) {
    fake.setIndex(oneSong, "\"e\"");
    auto s = make();
    int calls = 0;
    s->addIndexListener([&] { ++calls; });
    testutil::await(s->refresh());
    ASSERT_EQ(calls, 1);

    struct Case {
        const char *name;
        std::function<void()> arrange;
        // An empty reason here means the exact text is not checked; the status must still carry
        // some reason.
        QString reason;
    };
    const Case cases[] = {
        {"index 500", [&] { fake.setIndexStatus(500); }, "velquist answered 500"},
        {"info 503", [&] { fake.setInfoStatus(503); }, ""},
        {"index not an object", [&] { fake.setIndex("[]", "\"x\""); }, ""},
        {"bad address", [&] { settings->setStemUrl("http://exa mple:1"); }, "Bad velquist address"},
        {"peer gone", [&] { settings->setStemUrl("http://127.0.0.1:1"); }, ""},
    };
    for (const Case &c : cases) {
        c.arrange();
        testutil::await(s->refresh(true));
        const StemServerStatus st = s->status();
        EXPECT_EQ(st.kind, StemServerStatus::Kind::offline) << c.name;
        EXPECT_EQ(st.cachedTracks, 1) << c.name;
        EXPECT_FALSE(st.reason.isEmpty()) << c.name;
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(st.reason, c.reason) << c.name;
        }
        EXPECT_EQ(s->index()->entries().size(), 1) << c.name;
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(readFile(indexPath()), oneSong) << c.name;
        // Undoes whatever the case changed, so the next one starts from a working server and fails
        // for its own reason alone. A status of 0 brings back the normal answers.
        fake.setIndexStatus(0);
        fake.setInfoStatus(0);
        fake.setIndex(oneSong, "\"e\"");
        settings->setStemUrl(fake.address());
    }
}

// Of the five tracks, 1, "x" and null are dropped and the two objects stay, even the one without a
// source. Values are converted leniently: the text "12.5" becomes 12.5, 44100.7 is cut to 44100,
// the text "123" becomes 123 and the number 9 becomes the key "9". Stems are filtered the same
// way, which leaves one of three.
TEST_F(StemServerTest, BadElementsAreSkipped) {
    fake.setIndex(R"({"tracks":[1,"x",null,{"key":"k","source":"A/B/s.flac","duration":"12.5","samplerate":44100.7,
        "stems":[null,{"name":"v","file":"v.flac","size":"123"},7]},{"key":9}]})");
    auto s = make();
    testutil::await(s->refresh());
    const auto &entries = s->index()->entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].duration, 12.5);
    EXPECT_EQ(entries[0].samplerate, 44100);
    ASSERT_EQ(entries[0].stems.size(), 1);
    EXPECT_EQ(entries[0].stems[0].size, 123);
    EXPECT_EQ(entries[1].key, "9");
    EXPECT_FALSE(entries[1].duration);
}

TEST_F(StemServerTest, SwitchingOffEmptiesAndCallsListenersOnlyForANonEmptyIndex) {
    fake.setIndex(oneSong);
    // The arguments are the waiting paths, the path being worked on, the done count and the failed
    // paths. All are filled so that the test can see each one emptied.
    fake.setQueue({"/x/a.flac"}, "/x/b.flac", 3, {"/x/c.flac"});
    auto s = make();
    int calls = 0;
    s->addIndexListener([&] { ++calls; });
    testutil::await(s->refresh());
    testutil::await(s->pollQueue());
    ASSERT_TRUE(s->current());
    // Forgets the requests made while switched on, so the empty list checked at the end speaks for
    // the time after the switch.
    fake.peer().clearRequests();

    settings->setStemServerOff(true);
    testutil::await(s->refresh());
    EXPECT_EQ(s->status(), StemServerStatus::off());
    EXPECT_TRUE(s->index()->entries().isEmpty());
    EXPECT_FALSE(s->current());
    EXPECT_TRUE(s->pending().isEmpty());
    EXPECT_TRUE(s->failed().isEmpty());
    // One call came from loading the index and one from emptying it.
    EXPECT_EQ(calls, 2);
    testutil::await(s->refresh());
    EXPECT_EQ(calls, 2); // already empty
    testutil::await(s->pollQueue());
    EXPECT_TRUE(fake.peer().requests().empty());
    EXPECT_EQ(readFile(indexPath()), oneSong); // files stay
}

TEST_F(StemServerTest, TokenTravelsInTheHeaderOnlyWhenSet) {
    fake.setIndex(oneSong);
    auto s = make();
    testutil::await(s->refresh());
    EXPECT_TRUE(fake.requests("/api/info").back().header("X-Stem-Token").isEmpty());
    // The check above would also pass for a header sent with an empty value. Walking the raw list
    // proves the header is absent; the comparison ignores case because HTTP header names do.
    bool any = false;
    const FakeRequest info = fake.requests("/api/info").back();
    for (const auto &[name, value] : info.headers)
        any |= name.compare("X-Stem-Token", Qt::CaseInsensitive) == 0;
    EXPECT_FALSE(any);

    fake.setToken("s3cret+/=");
    testutil::await(s->refresh(true));
    EXPECT_EQ(s->status().kind, StemServerStatus::Kind::offline); // the fake refuses a missing token
    settings->setStemToken("s3cret+/=");
    testutil::await(s->refresh(true));
    // Online with one track; the flag is false because this test never turns ffmpeg on in the
    // fake.
    EXPECT_EQ(s->status(), StemServerStatus::online(1, false));
    EXPECT_EQ(fake.requests("/api/index").back().header("X-Stem-Token"), "s3cret+/=");
    EXPECT_FALSE(readFile(dir.filePath("prefs/settings.json")).contains("s3cret")); // kept in the keychain
}

TEST_F(StemServerTest, FindByKeyPathAndLearnedRoots) {
    fake.setIndex(oneSong);
    auto s = make();
    testutil::await(s->refresh());

    Track byKey = track("/Volumes/Music/Artist/Album/01 Song.flac", 164000);
    byKey.stemKey = "missing";
    EXPECT_FALSE(s->find(byKey)); // a stem key that names nothing never falls back to the path
    byKey.stemKey = "Artist/Album/01 Song";
    EXPECT_EQ(s->find(byKey)->key, "Artist/Album/01 Song");
    // A match by stem key says nothing about where the library lies, so no root is learned from
    // it.
    EXPECT_EQ(settings->stemRoots(), "");

    // Taking the source "Artist/Album/01 Song.flac" off the end of the path leaves
    // "/Volumes/Music/", which is saved in lower case as a root. The length of 164000 ms is close
    // enough to 164.2 s to accept the match.
    EXPECT_EQ(s->find(track("/Volumes/Music/Artist/Album/01 Song.flac", 164000))->key, "Artist/Album/01 Song");
    EXPECT_EQ(settings->stemRoots(), "/volumes/music/");
    // Backslashes are treated as slashes, so this path gives the root "c:/lib/". The unknown
    // length does not block the match. New roots are added after the old ones, separated by a line
    // break.
    EXPECT_TRUE(s->find(track("C:\\Lib\\Artist\\Album\\01 Song.flac", 0)));
    EXPECT_EQ(settings->stemRoots(), "/volumes/music/\nc:/lib/");

    // A new index starts from the saved roots: the length test no longer applies under them.
    testutil::await(s->refresh(true));
    EXPECT_EQ(s->index()->learned(), (QStringList{"/volumes/music/", "c:/lib/"}));
    // Differs from the source in its extension and has a length of 1 ms, yet it matches because
    // its root is already known.
    EXPECT_TRUE(s->find(track("/Volumes/Music/Artist/Album/01 Song.mp3", 1)));

    // No refresh follows the switch: find() must stop answering at once, for stem keys and for
    // paths alike.
    settings->setStemServerOff(true);
    EXPECT_FALSE(s->find(byKey));
    EXPECT_FALSE(s->find(track("/Volumes/Music/Artist/Album/01 Song.flac", 164000)));
}

// URLs are built locally, without a refresh first, and the quality is used exactly as passed in.
// Saver, Standard and High ask for opus at 96, 160 and 256, while Lossless adds no format. Slashes
// in the key stay as separators, even a double one, and other special characters are escaped:
// "DC?#%" becomes "DC%3F%23%25". In the token a plus must become %2B, since many servers read a
// bare plus in a query as a space.
TEST_F(StemServerTest, FileUrls) {
    auto s = make();
    StemEntry e;
    e.key = "Artist/Album/01 Song";
    StemFile vocals{"vocals", "vocals.flac", 1, 0};
    const QString b = fake.address();
    struct Case {
        QString key;
        QString file;
        StemQuality q;
        QString token;
        QString expected;
    };
    const Case cases[] = {
        {"Artist/Album/01 Song", "vocals.flac", StemQuality::Standard, "",
         b + "/file/Artist/Album/01%20Song/vocals.flac?fmt=opus&br=160"},
        {"Artist/Album/01 Song", "vocals.flac", StemQuality::High, "",
         b + "/file/Artist/Album/01%20Song/vocals.flac?fmt=opus&br=256"},
        {"Artist/Album/01 Song", "vocals.flac", StemQuality::Saver, "t",
         b + "/file/Artist/Album/01%20Song/vocals.flac?fmt=opus&br=96&token=t"},
        {"Artist/Album/01 Song", "vocals.flac", StemQuality::Lossless, "",
         b + "/file/Artist/Album/01%20Song/vocals.flac"},
        {"Artist/Album/01 Song", "vocals.flac", StemQuality::Lossless, "a+b c",
         b + "/file/Artist/Album/01%20Song/vocals.flac?token=a%2Bb%20c"},
        {"a//b", "x.flac", StemQuality::Lossless, "", b + "/file/a//b/x.flac"},
        {"AC/DC?#%", "s~1-2_3.flac", StemQuality::Lossless, "", b + "/file/AC/DC%3F%23%25/s~1-2_3.flac"},
        {QString::fromUtf8("Bj\xC3\xB6rk/\xE6\x97\xA5"), "v.flac", StemQuality::Lossless, "",
         b + "/file/Bj%C3%B6rk/%E6%97%A5/v.flac"},
    };
    for (const Case &c : cases) {
        // The client reads the token again for every URL, so one client serves all the cases.
        settings->setStemToken(c.token);
        StemEntry entry;
        entry.key = c.key;
        const auto u = s->fileUrl(entry, StemFile{"v", c.file, 0, 0}, c.q);
        ASSERT_TRUE(u) << c.key.toStdString();
        // The default form of toString() decodes some characters and could hide an escaping
        // mistake.
        EXPECT_EQ(u->toString(QUrl::FullyEncoded), c.expected);
    }
    settings->setStemToken("");
    settings->setStemUrl("not a url");
    EXPECT_FALSE(s->fileUrl(e, vocals, StemQuality::High));
}

TEST_F(StemServerTest, StemFilesAreServedWithTheTokenInTheQuery) {
    const QString local = dir.filePath("v.flac");
    writeFile(local, QByteArray(1000, 'x'));
    fake.addFile("A/B c/v.flac", local);
    fake.setToken("tok");
    settings->setStemToken("tok");
    auto s = make();
    StemEntry e;
    e.key = "A/B c";
    const auto u = s->fileUrl(e, StemFile{"v", "v.flac", 1000, 0}, StemQuality::Lossless);
    ASSERT_TRUE(u);
    // The fetch sends no token header, so the one in the URL has to be enough. Both ends of a byte
    // range are included, so 10-19 is ten bytes, answered with 206 for partial content.
    const auto got = testutil::fetch(*u, {{"Range", "bytes=10-19"}});
    EXPECT_EQ(got.status, 206);
    EXPECT_EQ(got.body, QByteArray(10, 'x'));
    settings->setStemToken("");
    EXPECT_EQ(testutil::fetch(*s->fileUrl(e, StemFile{"v", "v.flac", 1000, 0}, StemQuality::Lossless)).status, 403);
}

// The wish is lowered to Lossless in one state: online with a server that cannot transcode.
// Unknown and offline both leave it alone.
TEST_F(StemServerTest, EffectiveQuality) {
    auto s = make();
    // With transcode false and status unknown, the wish holds.
    EXPECT_EQ(s->effectiveQuality(StemQuality::High), StemQuality::High);
    EXPECT_EQ(s->effectiveQuality(StemQuality::Lossless), StemQuality::Lossless);

    testutil::await(s->refresh()); // online, no ffmpeg
    ASSERT_EQ(s->status(), StemServerStatus::online(0, false));
    EXPECT_EQ(s->effectiveQuality(StemQuality::High), StemQuality::Lossless);
    EXPECT_EQ(s->effectiveQuality(StemQuality::Saver), StemQuality::Lossless);

    fake.setIndexStatus(500);
    testutil::await(s->refresh()); // offline
    EXPECT_EQ(s->effectiveQuality(StemQuality::High), StemQuality::High);

    fake.setIndexStatus(0);
    fake.setFfmpeg(true);
    testutil::await(s->refresh());
    EXPECT_EQ(s->effectiveQuality(StemQuality::Standard), StemQuality::Standard);
    fake.setInfoStatus(500);
    testutil::await(s->refresh()); // offline, but transcode stays from the last answer
    EXPECT_EQ(s->effectiveQuality(StemQuality::Standard), StemQuality::Standard);
}

TEST_F(StemServerTest, PrepareOnlyForOpusQualities) {
    auto s = make();
    StemEntry e;
    e.key = "A/B/01 Song";
    s->prepare(e, StemQuality::Lossless);
    s->prepare(e, StemQuality::Standard);
    s->prepare(e, StemQuality::Saver);
    // prepare() gives nothing to wait for, so the test watches the requests arrive at the fake.
    ASSERT_TRUE(testutil::spinUntil([&] { return fake.count("/api/prepare") == 2; }));
    // Leaves time for a third request, which would mean that Lossless had been sent too.
    testutil::spinFor(30);
    const auto reqs = fake.requests("/api/prepare");
    ASSERT_EQ(reqs.size(), 2u);
    // Both are sent without waiting, on their own connections: they may arrive in either order.
    QStringList queries;
    for (const auto &r : reqs) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_TRUE(r.body.isEmpty());
        queries << r.query.toString(QUrl::FullyDecoded);
    }
    queries.sort();
    EXPECT_EQ(queries, (QStringList{"key=A/B/01 Song&fmt=opus&br=160", "key=A/B/01 Song&fmt=opus&br=96"}));
}

// Peaks arrive in thousandths and are cut to whole numbers before the division: 999.9 becomes 999
// and then 0.999. Text and null turn into 0 so that later values keep their positions, and -1500
// gives -1.5, so nothing is clamped to 1. An empty list is kept as a known stem.
TEST_F(StemServerTest, Peaks) {
    auto s = make();
    StemEntry e;
    e.key = "k";
    fake.setPeaks(R"({"stems":{"vocals":[1000,999.9,"x",null,-1500,0],"bass":[]}})");
    auto p = testutil::await(s->peaks(e, 6));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->value("vocals"), (QList<float>{1.0f, 0.999f, 0.0f, 0.0f, -1.5f, 0.0f}));
    EXPECT_TRUE(p->contains("bass"));
    EXPECT_EQ(fake.requests("/api/peaks").back().query.toString(), "key=k&n=6");

    // Wrong in four ways: the top level, the stems value, a single stem's value, and text that is
    // not JSON. One bad shape rejects the whole answer, unlike a bad number inside a list.
    for (const QByteArray &body :
         {QByteArray("[]"), QByteArray(R"({"stems":[1]})"), QByteArray(R"({"stems":{"v":3}})"), QByteArray("nope")}) {
        fake.setPeaks(body);
        EXPECT_FALSE(testutil::await(s->peaks(e, 7))) << body.constData();
    }
    // A failed connection also gives an empty result, not an exception.
    settings->setStemUrl("http://127.0.0.1:1");
    EXPECT_FALSE(testutil::await(s->peaks(e, 8)));
}

TEST_F(StemServerTest, QueueStateAndLiveLine) {
    fake.setIndex(oneSong);
    auto s = make();
    testutil::await(s->refresh());
    EXPECT_FALSE(s->liveLine());

    // The done count stays at 5 through this test, because a changed count would make the poll
    // refresh the index as well.
    fake.setQueue({"/music/A/q.flac", "/music/A/r.flac"}, "Artist/Album/05 Other.flac", 5, {"/music/A/f.flac"});
    int liveSignals = 0;
    QObject::connect(s.get(), &StemServer::liveLineChanged, [&] { ++liveSignals; });
    testutil::await(s->pollQueue());
    // The title is the file name without folder and extension, and the number counts just the two
    // waiting files, not the current one.
    EXPECT_EQ(s->liveLine(), QString::fromUtf8("Stemming \xE2\x80\x9C"
                                               "05 Other\xE2\x80\x9D \xC2\xB7 2 queued"));
    EXPECT_EQ(liveSignals, 1);
    testutil::await(s->pollQueue());
    EXPECT_EQ(liveSignals, 1); // unchanged values notify nobody

    struct Case {
        const char *path;
        std::optional<StemState> state;
    };
    // The server may name a file by a path relative to its library, so a track matches when its
    // path ends with that name right after a slash. That is why "/music/Artist/..." matches and
    // "/music/XArtist/..." does not. Case counts too, as "/MUSIC" shows.
    const Case cases[] = {
        {"/music/Artist/Album/05 Other.flac", StemState::stemming},
        {"/music/XArtist/Album/05 Other.flac", std::nullopt},
        {"Artist/Album/05 Other.flac", StemState::stemming},
        {"/music/A/q.flac", StemState::queued},
        {"/MUSIC/A/q.flac", std::nullopt},
        {"/music/A/f.flac", StemState::failed},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s->state(track(c.path)), c.state) << c.path;
    EXPECT_FALSE(s->state(Track{}));

    // Stems win over a failed entry.
    fake.setQueue({}, "", 5, {"/music/Artist/Album/01 Song.flac"});
    testutil::await(s->pollQueue());
    EXPECT_FALSE(s->state(track("/music/Artist/Album/01 Song.flac")));
    EXPECT_EQ(s->state(track("/music/Artist/Album/01 Song.wav")), std::nullopt);

    fake.setQueue({"a", "b"}, "", 5);
    testutil::await(s->pollQueue());
    EXPECT_EQ(s->liveLine(), "2 queued for stems");

    // A failed poll leaves the last good state in place.
    fake.setQueueStatus(500);
    testutil::await(s->pollQueue());
    EXPECT_EQ(s->pending().size(), 2);
    fake.setQueueStatus(0);
    // With nothing waiting, the part with the queue count is left out of the line.
    fake.setQueue({}, "/music/A/B/01 Song.flac", 5);
    testutil::await(s->pollQueue());
    EXPECT_EQ(s->liveLine(), QString::fromUtf8("Stemming \xE2\x80\x9C"
                                               "01 Song\xE2\x80\x9D"));
}

// The first count seen is just the starting point. After that any difference refreshes, even a
// drop from 6 to 4, while a repeated count does nothing. The expected refreshes are running
// totals, and awaiting the poll also covers the refresh it starts.
TEST_F(StemServerTest, AChangedDoneCountRefreshesOnce) {
    auto s = make();
    int calls = 0;
    s->addIndexListener([&] { ++calls; });
    const struct {
        qint64 done;
        int refreshes;
    } steps[] = {{5, 0}, {5, 0}, {6, 1}, {6, 1}, {4, 2}};
    for (const auto &step : steps) {
        fake.setQueue({}, "", step.done);
        testutil::await(s->pollQueue());
        EXPECT_EQ(fake.count("/api/index"), step.refreshes) << step.done;
        EXPECT_EQ(calls, step.refreshes) << step.done;
    }
}

TEST_F(StemServerTest, StemNow) {
    fake.setIndex(oneSong);
    auto s = make();
    testutil::await(s->refresh());

    Track withStems = track("/m/Artist/Album/01 Song.flac", 164000);
    Track a = track("/m/X/a.flac"), a2 = track("/m/X/a.flac"), b = track("/m/X/b.flac"), none = track("");
    // This track has no path at all, which is a different case from an empty one.
    none.partFile.reset();
    EXPECT_EQ(testutil::await(s->stemNow({withStems})), 0);
    EXPECT_EQ(fake.count("/api/stem"), 0);

    // Of five tracks, one already has stems, one has no path and a2 repeats a, so two paths are
    // sent, in the order given.
    EXPECT_EQ(testutil::await(s->stemNow({withStems, a, none, a2, b})), 2);
    ASSERT_EQ(fake.stemRequests().size(), 1);
    EXPECT_EQ(fake.stemRequests()[0], (QStringList{"/m/X/a.flac", "/m/X/b.flac"}));
    const auto req = fake.requests("/api/stem").back();
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.body, R"({"paths":["/m/X/a.flac","/m/X/b.flac"]})");
    EXPECT_EQ(s->state(a), StemState::queued);                                       // at once, before any poll
    EXPECT_TRUE(testutil::spinUntil([&] { return fake.count("/api/queue") == 1; })); // the poll that follows

    struct Case {
        int status;
        QByteArray body;
        QString message;
    };
    // The server's own error text is used when it is a string. A 404 always gets the advice to
    // update, even with an error text, and a body that is not JSON or has a number as its error
    // falls back to the status code.
    const Case cases[] = {
        {409, R"({"error":"already queued"})", "already queued"},
        {404, R"({"error":"no such route"})", "velquist needs updating for Stem Now"},
        {500, "oops", "velquist answered 500"},
        {403, R"({"error":7})", "velquist answered 403"},
    };
    for (const Case &c : cases) {
        fake.setStemReply(c.status, c.body);
        try {
            testutil::await(s->stemNow({track("/m/Y/c.flac")}));
            ADD_FAILURE() << c.status;
        } catch (const HttpError &e) {
            EXPECT_EQ(e.code(), c.status);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // A refused path must not stay marked as waiting, although an accepted one is marked before
    // any poll.
    EXPECT_FALSE(s->pending().contains("/m/Y/c.flac"));

    settings->setStemUrl("::bad::");
    try {
        testutil::await(s->stemNow({track("/m/Y/c.flac")}));
        ADD_FAILURE() << "no error";
    } catch (const PlainError &e) {
        EXPECT_EQ(e.message(), "Bad velquist address");
    }
}

TEST_F(StemServerTest, LoopsWaitForActivityAndFollowTheQueuesPace) {
    fake.setIndex(oneSong);
    fake.setQueue({"/m/a.flac"}, "", 1);
    auto s = make();
    // Short intervals make the pace visible: 200 for the index loop, 20 for the queue loop while
    // busy and 100000 while idle. They are set before the app counts as in use, so the loops first
    // run with these values.
    s->timing = {200, 20, 100000};
    testutil::spinFor(60);
    EXPECT_TRUE(fake.peer().requests().empty()); // not in use: nothing polled

    AppActivity::setPhone(true);
    ASSERT_TRUE(testutil::spinUntil([&] { return s->status().kind == StemServerStatus::Kind::online; }));
    // Busy: polls come quickly.
    ASSERT_TRUE(testutil::spinUntil([&] { return fake.count("/api/queue") >= 4; }));
    // Idle: one more poll sees the empty queue, then the loop sleeps the long interval.
    fake.setQueue({}, "", 1);
    ASSERT_TRUE(testutil::spinUntil([&] { return s->pending().isEmpty(); }));
    const int polls = fake.count("/api/queue");
    testutil::spinFor(150);
    // Allows one poll that was already on its way when the queue was seen empty. At the busy pace,
    // a wait of 150 would bring about seven.
    EXPECT_LE(fake.count("/api/queue"), polls + 1);
    // The index loop goes on at its own pace.
    EXPECT_TRUE(testutil::spinUntil([&] { return fake.count("/api/info") >= 2; }));

    AppActivity::setPhone(false);
    testutil::spinFor(250);
    const int infos = fake.count("/api/info");
    // 450 is more than two index intervals, so a loop that was still running would add at least
    // two requests and exceed the limit below.
    testutil::spinFor(450);
    EXPECT_LE(fake.count("/api/info"), infos + 1); // at most the pass already under way
    s.reset();
    AppActivity::setCar(true); // waiting loops of a destroyed client end quietly
    testutil::spinFor(30);
}

TEST_F(StemServerTest, ConcurrentReadersWhileTheIndexAndQueueChange) {
    fake.setIndex(oneSong);
    auto s = make();
    std::atomic<bool> stop{false};
    std::atomic<int> found{0}, rounds{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&, i] {
            // Each thread uses its own library root, so find() also learns and saves roots from
            // several threads at once.
            const Track t = track(QStringLiteral("/lib%1/Artist/Album/01 Song.flac").arg(i), 164000);
            const Track other = track("/m/X/a.flac");
            while (!stop.load()) {
                if (auto e = s->find(t)) {
                    found.fetch_add(1);
                    (void)s->fileUrl(*e, e->stems.value(0), s->effectiveQuality(StemQuality::High));
                }
                (void)s->state(other);
                (void)s->liveLine();
                (void)s->status();
                rounds.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 6; ++i) {
        fake.setIndex(i % 2 ? twoSongs : oneSong);
        // The done count changes each round, so from the second round on the poll starts a refresh
        // of its own. The first path is in every queue, which makes the final state check certain.
        fake.setQueue({"/m/X/a.flac", QString::number(i)}, i % 2 ? "" : "/m/X/b.flac", i);
        testutil::await(s->refresh(true));
        testutil::await(s->pollQueue());
    }
    // This must not be an ASSERT: leaving the test here would destroy threads that were never
    // joined, and that ends the process.
    EXPECT_TRUE(testutil::spinUntil([&] { return rounds.load() > 100; }));
    stop = true;
    for (auto &t : readers)
        t.join();
    // The last index has no entry for this song, so the hits come from the rounds that served
    // oneSong.
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(s->state(track("/m/X/a.flac")), StemState::queued);
}

TEST_F(StemServerTest, QueuePollsNeverOverlap) {
    fake.setQueue({}, "", 1);
    auto s = make();
    // Each poll answers slowly; three asked for at once arrive at the server one after another.
    fake.peer().route("GET", "/api/queue", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::json(R"({"pending":[],"done":1,"failed":[]})");
        r.delayMs = 40;
        return r;
    });
    QElapsedTimer clock;
    clock.start();
    auto a = s->pollQueue();
    auto b = s->pollQueue();
    auto c = s->pollQueue();
    // The last poll is awaited first: once it is done, the two before it must have reached the
    // server.
    testutil::await(std::move(c));
    EXPECT_EQ(fake.count("/api/queue"), 3);
    // Three delays of 40 ms add up to 120, and the limit leaves a little slack for timers. Polls
    // running side by side would take about 40.
    EXPECT_GE(clock.elapsed(), 110); // three delays in a row, not side by side
    testutil::await(std::move(a));
    testutil::await(std::move(b));
}

TEST_F(StemServerTest, RefreshesRunOneAtATimeInOrder) {
    auto s = make();
    QStringList order;
    // Reads the index from inside the listener, so it also proves that the new index is in place
    // before listeners run.
    s->addIndexListener([&] { order << QString::number(s->index()->entries().size()); });
    // Each refresh sees the index the fake holds when its own index request arrives.
    std::atomic<int> served{0};
    fake.peer().route("GET", "/api/index", [&](const FakeRequest &) {
        // fetch_add returns the value before adding, so the first request sees 0 and gets oneSong;
        // later ones get twoSongs.
        FakeResponse r = FakeResponse::json(served.fetch_add(1) == 0 ? oneSong : twoSongs);
        r.delayMs = 40;
        return r;
    });
    QElapsedTimer clock;
    clock.start();
    auto first = s->refresh(true);
    auto second = s->refresh(true);
    testutil::await(std::move(second));
    // Two delays of 40 ms make 80, with slight slack. The recorded sizes "1" then "2" show that
    // the first refresh was fully applied before the second.
    EXPECT_GE(clock.elapsed(), 75); // two slow index answers in a row
    EXPECT_EQ(order, (QStringList{"1", "2"}));
    EXPECT_EQ(s->index()->entries().size(), 2);
    testutil::await(std::move(first));
}
