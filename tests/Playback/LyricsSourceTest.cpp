// Lyrics against a fake lyrics service on loopback: the cache, the two requests and their items, the
// choice among search results, remembered misses, and the reading of timed and plain lyrics.
#include "Playback/LyricsSource.h"
#include "Core/Http.h"
#include "Core/TransportError.h"
#include "Playback/LyricsService.h"
#include "support/FakeLyrics.h"
#include "support/FileText.h"
#include "support/TestUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using testutil::await;
using testutil::readFile;
using testutil::writeFile;

namespace {

// The "&" and spaces in the title and the "+" in the album are characters that a query string must
// escape, so the request test can tell whether they arrive intact. The key is part of the title,
// so songs with different keys also differ in what they ask for.
Track song(const QString &key, qint64 ms = 180000) {
    Track t;
    t.ratingKey = key;
    t.title = QStringLiteral("Song & Title ") + key;
    t.artist = QStringLiteral("The Band");
    t.album = QStringLiteral("Record+One");
    t.durationMs = ms;
    return t;
}

// Lyrics is filled by position: the lines, then whether they are timed, then whether the song is
// instrumental.
Lyrics synced(QList<LyricLine> lines) { return Lyrics{std::move(lines), true, false}; }
// Plain lines carry no time, so each gets 0 ms. An empty list gives lyrics without lines, which is
// still a result and not the same as no lyrics at all.
Lyrics plain(const QStringList &texts, bool instrumental = false) {
    Lyrics l{{}, false, instrumental};
    for (const QString &t : texts)
        l.lines.push_back(LyricLine{0, t});
    return l;
}

// Turns a result into text so that a failed comparison prints both sides readably. One line "word"
// at 62500 ms becomes: synced [62500 "word"]. No result reads "none", while lyrics without lines
// read "plain" or "synced", so the two cannot be confused.
std::string show(const std::optional<Lyrics> &l) {
    if (!l)
        return "none";
    std::string s = l->synced ? "synced" : "plain";
    if (l->instrumental)
        s += " instrumental";
    for (const LyricLine &line : l->lines)
        s += " [" + std::to_string(line.ms) + " \"" + line.text.toStdString() + "\"]";
    return s;
}

// Being a set, it ignores the order of the items. Comparing it with the expected set fails for a
// missing item as well as for an extra one.
std::set<QString> itemNames(const FakeRequest &r) {
    std::set<QString> names;
    for (const auto &[name, value] : r.query.queryItems())
        names.insert(name);
    return names;
}

// The order of the members matters: the initializer of source calls make(), which uses tmp, http
// and fake.base(), so these must be constructed first. Destruction runs in reverse, so the source
// goes before the Http it points to.
struct LyricsSourceTest : ::testing::Test {
    QTemporaryDir tmp;
    Http http{10, 10, QString()};
    FakeLyrics fake;
    std::unique_ptr<LyricsSource> source = make(fake.base());

    // Every source made here uses the same cache folder but is an object of its own. A second one
    // therefore stands for the next process: it finds the files of the first, but not its
    // remembered misses.
    std::unique_ptr<LyricsSource> make(const QUrl &base) {
        return std::make_unique<LyricsSource>(&http, tmp.filePath("Caches/lyrics"), base);
    }
    // Takes the file name with its extension. The path is right for any source from make() too, as
    // they share the folder.
    QString cacheFile(const QString &name) const { return QDir(source->dir()).filePath(name); }
    std::optional<Lyrics> ask(const Track &t) { return await(source->lyrics(t)); }
    // Counts both kinds of request, so a fallback to the search cannot go unnoticed where a test
    // expects no traffic.
    int requests() const { return int(fake.requests("get").size() + fake.requests("search").size()); }
};

} // namespace

// What an exact answer turns into, each answer for a song of its own; every used answer is kept.
TEST_F(LyricsSourceTest, AnswersBecomeLines) {
    struct Case {
        const char *name;
        QByteArray answer; // of "get"
        Lyrics expected;
    };
    // A stamp is minutes times 60000 plus seconds times 1000: [01:02.50] gives 60000 + 2500 =
    // 62500. In binary 1.005 lies just below its decimal value, so cutting gives 1004. At the
    // upper end, 153722867280912 minutes and 55 s make 9223372036854775000, which is 807 below the
    // largest 64-bit value. One second more, or one minute more with no seconds, no longer fits,
    // and that stamp is dropped while others on the line or after it stay.
    const Case cases[] = {
        {"one stamp", R"({"syncedLyrics":"[01:02.50] word"})", synced({{62500, "word"}})},
        {"two stamps, one text", R"({"syncedLyrics":"[00:05.00][00:45.00] twice"})",
         synced({{5000, "twice"}, {45000, "twice"}})},
        {"seconds cut, not rounded", R"({"syncedLyrics":"[00:01.005] x"})", synced({{1004, "x"}})},
        {"tags and empty lines skipped", "{\"syncedLyrics\":\"[ar:Some One]\\n\\n[00:01.00] a\\n[length: 03:00]\"}",
         synced({{1000, "a"}})},
        {"sorted, equal times keep their order",
         "{\"syncedLyrics\":\"[00:10.00] c\\n[00:02.00] a\\n[00:02.00] b\\n[00:01.00]\"}",
         synced({{1000, ""}, {2000, "a"}, {2000, "b"}, {10000, "c"}})},
        {"text after the last stamp, blanks trimmed",
         "{\"syncedLyrics\":\"[00:01.00] lead [00:03.00] \\t\\u00a0end  \"}", synced({{1000, "end"}, {3000, "end"}})},
        {"carriage returns dropped", "{\"syncedLyrics\":\"[00:01.00] a\\r\\n[00:02.00] b\\r\\n\"}",
         synced({{1000, "a"}, {2000, "b"}})},
        {"no stamp at all", R"({"syncedLyrics":"just words"})", synced({})},
        {"synced wins over plain", R"({"syncedLyrics":"[00:01.00] s","plainLyrics":"p"})", synced({{1000, "s"}})},
        {"empty synced falls to plain", R"({"syncedLyrics":"","plainLyrics":"one\ntwo"})", plain({"one", "two"})},
        {"plain lines untrimmed", "{\"plainLyrics\":\"  a \\r\\nb\"}", plain({"  a ", "b"})},
        {"one empty plain line", R"({"plainLyrics":""})", plain({})},
        {"two plain lines, the second empty", "{\"plainLyrics\":\"a\\n\"}", plain({"a", ""})},
        {"instrumental, no lyrics", R"({"instrumental":true,"duration":200.5})", plain({}, true)},
        {"nulls count as absent", R"({"syncedLyrics":null,"plainLyrics":"p","instrumental":null})", plain({"p"})},
        // Stamps that do not fit 64 bits of milliseconds are dropped; over-long minutes count as 0.
        {"minutes too long to parse", R"({"syncedLyrics":"[99999999999999999999:01.00] zero"})",
         synced({{1000, "zero"}})},
        {"largest stamp kept", R"({"syncedLyrics":"[153722867280912:55.000] max"})",
         synced({{9223372036854775000LL, "max"}})},
        {"minutes overflow", "{\"syncedLyrics\":\"[153722867280913:00.00] over\\n[00:03.00] ok\"}",
         synced({{3000, "ok"}})},
        {"sum overflows", "{\"syncedLyrics\":\"[153722867280912:56.000][00:04.00] sum\"}", synced({{4000, "sum"}})},
        {"seconds overflow", R"({"syncedLyrics":"[00:99999999999999999999.5] far"})", synced({})},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new key for each case, since a kept answer would otherwise be read from the cache in
        // place of the next one.
        const Track t = song(QStringLiteral("p%1").arg(++n));
        fake.setGet(c.answer);
        const std::optional<Lyrics> got = ask(t);
        EXPECT_EQ(show(got), show(c.expected)) << c.name;
        // Kept as the same record, and read back from the cache from now on.
        EXPECT_EQ(LyricsSource::Record::fromJson(
                      QJsonDocument::fromJson(readFile(cacheFile(t.ratingKey + ".json"))).object()),
                  LyricsSource::Record::fromJson(QJsonDocument::fromJson(c.answer).object()))
            << c.name;
    }
    // One "get" per case and no search: an exact answer ends the lookup even when it yields no
    // lines, as with text that has no stamp.
    EXPECT_EQ(int(fake.requests("get").size()), n);
    EXPECT_TRUE(fake.requests("search").empty());
}

TEST_F(LyricsSourceTest, CachedRecordWinsWithoutARequest) {
    const Track t = song(QStringLiteral("c1"));
    writeFile(cacheFile("c1.json"), R"({"plainLyrics":"from the cache"})");
    // The service holds a different text, so the result itself shows which of the two was used.
    fake.setGet(R"({"plainLyrics":"from the service"})");
    EXPECT_EQ(show(ask(t)), show(plain({"from the cache"})));
    // Even a record without any lyrics.
    writeFile(cacheFile("c2.json"), R"({"instrumental":true})");
    EXPECT_EQ(show(ask(song("c2"))), show(plain({}, true)));
    EXPECT_EQ(requests(), 0);

    // A damaged file is asked for again and replaced.
    writeFile(cacheFile("c3.json"), "[not json");
    EXPECT_EQ(show(ask(song("c3"))), show(plain({"from the service"})));
    EXPECT_EQ(requests(), 1);
    // The damaged text is overwritten, not added to.
    EXPECT_EQ(readFile(cacheFile("c3.json")), R"({"plainLyrics":"from the service"})");
}

TEST_F(LyricsSourceTest, RequestsCarryTheirItemsAndTheUserAgent) {
    // 62500 ms is 62.5 s and goes out as 63; -1500 ms is -1.5 s and goes out as -2, where adding a
    // half and rounding down would give -1.
    struct Case {
        qint64 ms;
        const char *duration;
    };
    // The length in whole seconds, halves away from zero.
    const Case cases[] = {{62500, "63"}, {62499, "62"}, {0, "0"}, {999, "1"}, {-1500, "-2"}, {-1499, "-1"}};
    int n = 0;
    for (const Case &c : cases) {
        // Empties the list of requests so that the counts below belong to this case alone.
        fake.peer().clearRequests();
        const Track t = song(QStringLiteral("r%1").arg(++n), c.ms);
        // No answer has been set on the fake, so the "get" finds nothing and the search follows.
        // With a usable exact answer the second request would never be sent.
        EXPECT_FALSE(ask(t).has_value()) << c.ms;
        const auto gets = fake.requests("get");
        const auto searches = fake.requests("search");
        // These two stop the test before gets[0] and searches[0] are read from an empty list.
        ASSERT_EQ(gets.size(), 1u) << c.ms;
        ASSERT_EQ(searches.size(), 1u) << c.ms;
        const QUrlQuery &q = gets[0].query;
        EXPECT_EQ(itemNames(gets[0]), (std::set<QString>{"track_name", "artist_name", "album_name", "duration"}));
        // An unescaped "&" would end the item early and leave just "Song " as its value.
        EXPECT_EQ(q.queryItemValue("track_name", QUrl::FullyDecoded), t.title);
        EXPECT_EQ(q.queryItemValue("artist_name", QUrl::FullyDecoded), t.artist);
        EXPECT_EQ(q.queryItemValue("album_name", QUrl::FullyDecoded), t.album);
        EXPECT_EQ(q.queryItemValue("duration"), c.duration) << c.ms;
        // The search sends neither album nor length. The length is applied afterwards to the
        // results that come back, as the next test shows.
        EXPECT_EQ(itemNames(searches[0]), (std::set<QString>{"track_name", "artist_name"}));
        EXPECT_EQ(searches[0].query.queryItemValue("track_name", QUrl::FullyDecoded), t.title);
        for (const FakeRequest &r : {gets[0], searches[0]}) {
            EXPECT_EQ(r.header("User-Agent"), LyricsService::userAgent());
            EXPECT_TRUE(r.header("User-Agent").startsWith("Quavora Linux ("));
        }
    }
}

TEST_F(LyricsSourceTest, SearchKeepsCloseResultsAndPrefersSyncedOnes) {
    struct Case {
        const char *name;
        qint64 ms;
        QByteArray results;
        std::optional<Lyrics> expected;
    };
    // Results 8 s or more from the song's length are dropped first: for 100 s, 108 is exactly 8
    // off and goes although it is synced, while 92.1 is 7.9 off and stays. Among the rest the
    // first with non-empty synced lyrics wins, then the first with non-empty plain ones, then
    // simply the first. A missing duration reads as 0, which is 5 off for a 5 s song and so stays.
    // A song of length 0 skips the length check.
    const Case cases[] = {
        {"7.9 s off stays, 8 s off goes", 100000,
         R"([{"duration":108,"syncedLyrics":"[00:01.00] far"},{"duration":92.1,"plainLyrics":"near"}])",
         plain({"near"})},
        {"8 s below goes too", 100000, R"([{"duration":92,"plainLyrics":"far"}])", std::nullopt},
        {"first synced wins over earlier plain", 100000,
         R"([{"duration":100,"plainLyrics":"plain"},{"duration":101,"syncedLyrics":"[00:02.00] one"},
            {"duration":99,"syncedLyrics":"[00:03.00] two"}])",
         synced({{2000, "one"}})},
        {"plain over empty", 100000,
         R"([{"duration":100,"syncedLyrics":"","plainLyrics":""},{"plainLyrics":"p","duration":100}])", plain({"p"})},
        {"else the first kept", 100000, R"([{"duration":50},{"duration":100,"instrumental":true},{"duration":100}])",
         plain({}, true)},
        {"no length keeps everything", 0, R"([{"duration":999,"plainLyrics":"any"}])", plain({"any"})},
        {"missing duration counts as 0", 5000, R"([{"plainLyrics":"short"}])", plain({"short"})},
        {"non-records are skipped", 100000, R"([7,"x",null,{"duration":100,"plainLyrics":"ok"}])", plain({"ok"})},
        {"not an array", 100000, R"({"plainLyrics":"object"})", std::nullopt},
        {"empty array", 100000, "[]", std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        const Track t = song(QStringLiteral("s%1").arg(++n), c.ms);
        // No "get" answer is set in this test, so the search alone decides each case.
        fake.setSearch(c.results);
        EXPECT_EQ(show(ask(t)), show(c.expected)) << c.name;
        // A chosen search result is cached just as an exact answer is; a miss leaves no file.
        EXPECT_EQ(QFile::exists(cacheFile(t.ratingKey + ".json")), c.expected.has_value()) << c.name;
    }
}

TEST_F(LyricsSourceTest, AMissIsNotAskedAgainInTheProcess) {
    struct Case {
        const char *name;
        // Sets up the fake for one case, and runs before the source of that case is made.
        std::function<void()> arrange;
        bool unreachable;
    };
    const Case cases[] = {
        {"nothing found", [] {}, false},
        {"server errors",
         [&] {
             // An error status is still an answer, so this case is a miss but does not count as
             // unreachable.
             fake.setGet("{}", 500);
             fake.setSearch("[]", 503);
         },
         false},
        {"undecodable answers",
         [&] {
             // The first is valid JSON but not an object, the second is not JSON at all.
             fake.setGet("[1]");
             fake.setSearch("garbage");
         },
         false},
        {"no network", [] {}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        c.arrange();
        FakePeer gone;
        // The address is taken while the peer still runs; once it has stopped, nothing answers
        // there.
        const QUrl goneBase = gone.url("/api/");
        gone.stop();
        auto src = make(c.unreachable ? goneBase : fake.base());
        const Track t = song(QStringLiteral("m%1").arg(++n));
        EXPECT_FALSE(await(src->lyrics(t)).has_value()) << c.name;
        EXPECT_TRUE(src->missed(t.ratingKey)) << c.name;
        // Only a service that gave no answer at all is told apart, for the listener's message.
        EXPECT_EQ(src->unreached(t.ratingKey), c.unreachable) << c.name;
        // lyrics() above gave an empty result even without a network. This call reports that one
        // case as a TransportError and gives the others an empty result.
        bool thrown = false;
        try {
            await(src->lyricsOrUnreachable(t));
        } catch (const TransportError &) {
            thrown = true;
        }
        EXPECT_EQ(thrown, c.unreachable) << c.name;
        // The service would now answer; the miss stands until the process ends.
        fake.setGet(R"({"plainLyrics":"late"})");
        // Clears the 503 or the garbage of the earlier cases, so that the "get" answer alone is
        // what a new request would find.
        fake.setSearch("[]");
        // Compared with a count taken here and not with 0, as the fake's list still holds the
        // requests of the first ask and of earlier cases.
        const int before = requests();
        EXPECT_FALSE(await(src->lyrics(t)).has_value()) << c.name;
        EXPECT_EQ(requests(), before) << c.name;
        EXPECT_FALSE(QFile::exists(cacheFile(t.ratingKey + ".json"))) << c.name;
        // Another instance (the next process) asks again.
        EXPECT_EQ(show(await(make(fake.base())->lyrics(t))), show(plain({"late"}))) << c.name;
        // Takes the late answer back, so that it does not carry over into the next case.
        fake.setGet("{}", 404);
    }
}

TEST_F(LyricsSourceTest, CacheFileNames) {
    // One byte over the limit, as "x" is a single byte in UTF-8. The table also holds a key of
    // exactly maxKeyBytes, which keeps its own name.
    const QString longKey(LyricsSource::maxKeyBytes + 1, u'x');
    // A file name cannot hold a null character, so this short key is hashed as well.
    const QString nulKey = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // Works out the expected name of a hashed key independently of the source: "k-", the SHA-1 of
    // the key's UTF-8 bytes in hex, then ".json".
    auto sha = [](const QString &k) -> QString {
        return QStringLiteral("k-") +
               QString::fromLatin1(QCryptographicHash::hash(k.toUtf8(), QCryptographicHash::Sha1).toHex()) +
               QStringLiteral(".json");
    };
    struct Case {
        QString key;
        QString file;
    };
    // A slash becomes an underscore, so a key that looks like a path stays a single name inside
    // the folder; "~" is left as it is.
    const Case cases[] = {
        {"a~1/2", "a~1_2.json"},
        {"/library/metadata/7", "_library_metadata_7.json"},
        {QString(LyricsSource::maxKeyBytes, u'y'), QString(LyricsSource::maxKeyBytes, u'y') + ".json"},
        {longKey, sha(longKey)},
        {nulKey, sha(nulKey)},
        // 67 characters of three bytes each: over the limit in bytes.
        {QString(67, QChar(0x20AC)), sha(QString(67, QChar(0x20AC)))},
    };
    fake.setGet(R"({"plainLyrics":"kept"})");
    for (const Case &c : cases) {
        EXPECT_EQ(LyricsSource::fileName(c.key), c.file) << c.key.toStdString();
        EXPECT_EQ(show(ask(song(c.key))), show(plain({"kept"}))) << c.key.toStdString();
        EXPECT_EQ(readFile(cacheFile(c.file)), R"({"plainLyrics":"kept"})") << c.key.toStdString();
    }
    // Each key its own file, and nothing outside the cache folder.
    EXPECT_EQ(QDir(source->dir()).entryList(QDir::Files).size(), qsizetype(std::size(cases)));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 0);
}

// An answer that holds no lyrics of the right kind is no answer: never kept, so the next process asks again.
TEST_F(LyricsSourceTest, AnswersWithoutUsableLyricsAreNeitherUsedNorKept) {
    // The text alone fills maxAnswerBytes, so the 18 bytes of JSON around it push the answer over
    // the limit.
    QByteArray huge = R"({"plainLyrics":")" + QByteArray(LyricsSource::maxAnswerBytes, 'x') + R"("})";
    struct Case {
        const char *name;
        QByteArray answer;
    };
    // A field of the wrong type spoils the whole record: with "instrumental" as text, even the
    // well-formed plain lyrics beside it are not used. This differs from null, which counts as
    // absent.
    const Case cases[] = {
        {"an empty object", "{}"},
        {"only a length", R"({"duration":180})"},
        {"synced lyrics as a number", R"({"syncedLyrics":5})"},
        {"plain lyrics as a list", R"({"plainLyrics":["a","b"]})"},
        {"instrumental as text", R"({"instrumental":"yes","plainLyrics":"a"})"},
        {"not instrumental and nothing else", R"({"instrumental":false})"},
        {"larger than any song's lyrics", huge},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Track t = song(QStringLiteral("u%1").arg(++n));
        fake.setGet(c.answer);
        fake.setSearch("[" + c.answer + "]");
        EXPECT_FALSE(ask(t).has_value());
        EXPECT_FALSE(QFile::exists(cacheFile(t.ratingKey + ".json")));
        // Such a file left by an earlier version is not taken either.
        writeFile(cacheFile(t.ratingKey + ".json"), c.answer);
        fake.setGet(R"({"plainLyrics":"real"})");
        // Needs a new source, as the one from the fixture remembers this key as missed and would
        // not ask again.
        EXPECT_EQ(show(await(make(fake.base())->lyrics(t))), show(plain({"real"})));
        EXPECT_EQ(readFile(cacheFile(t.ratingKey + ".json")), R"({"plainLyrics":"real"})");
    }
}

// An answer far larger than any song's lyrics is cut off as it arrives, never held whole, and tells of a
// service that is there: the song is missed, not unreached.
TEST_F(LyricsSourceTest, AnOversizedAnswerIsCutOffAndIsNoOutage) {
    // Begins a JSON string and then offers 256 MB more, so waiting for the end of the answer would
    // mean taking it all.
    const auto endless = [](const FakeRequest &) {
        FakeResponse r = FakeResponse::json(R"({"plainLyrics":")");
        r.streamBytes = qint64(256) << 20; // written as the client takes it
        return r;
    };
    fake.peer().route("GET", "/api/get", endless);
    fake.peer().route("GET", "/api/search", endless);
    // The peer's count is a running total, so the test measures the difference.
    const qint64 sentBefore = fake.peer().bytesSent();
    const Track t = song(QStringLiteral("o1"));
    bool thrown = false;
    std::optional<Lyrics> got;
    try {
        // This call and not lyrics(), because it would throw if the cut-off were taken for an
        // outage.
        got = await(source->lyricsOrUnreachable(t));
    } catch (const TransportError &) {
        thrown = true;
    }
    EXPECT_FALSE(thrown) << "the service answered";
    EXPECT_FALSE(got.has_value());
    EXPECT_TRUE(source->missed(t.ratingKey));
    EXPECT_FALSE(source->unreached(t.ratingKey));
    // The cut-off "get" is not repeated; the lookup goes on to the search, which is cut off once
    // as well.
    EXPECT_EQ(fake.requests("get").size(), 1u);
    EXPECT_EQ(fake.requests("search").size(), 1u);
    // Far less than the 64 MB any answer may reach, for both requests together.
    EXPECT_LT(fake.peer().bytesSent() - sentBefore, qint64(32) << 20);
    EXPECT_FALSE(QFile::exists(cacheFile(t.ratingKey + ".json")));
}

TEST_F(LyricsSourceTest, LinesAreCappedInNumberAndLength) {
    const QString longLine(3 * LyricsSource::maxLineLength, u'w');
    QStringList many;
    for (int i = 0; i < 3 * LyricsSource::maxLines; ++i)
        many << QStringLiteral("line %1").arg(i);
    QStringList stamped;
    for (int i = 0; i < 3 * LyricsSource::maxLines; ++i)
        stamped << QStringLiteral("[00:%1.00] s").arg(i % 60, 2, 10, QLatin1Char('0'));
    struct Case {
        const char *name;
        // Given straight to parse(), with no service or cache involved. The synced text comes
        // first in the record and the plain text second.
        LyricsSource::Record record;
        qsizetype lines;
        qsizetype firstLength;
    };
    const Case cases[] = {
        {"many plain lines", {std::nullopt, many.join(u'\n'), std::nullopt, std::nullopt}, LyricsSource::maxLines, 6},
        {"many timed lines",
         {stamped.join(u'\n'), std::nullopt, std::nullopt, std::nullopt},
         LyricsSource::maxLines,
         1},
        {"one long plain line", {std::nullopt, longLine, std::nullopt, std::nullopt}, 1, LyricsSource::maxLineLength},
        {"one long timed line",
         {"[00:01.00]" + longLine, std::nullopt, std::nullopt, std::nullopt},
         1,
         LyricsSource::maxLineLength},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Lyrics l = LyricsSource::parse(c.record);
        // Must stop the test on a mismatch, since front() on an empty list is not allowed.
        ASSERT_EQ(l.lines.size(), c.lines);
        EXPECT_EQ(l.lines.front().text.size(), c.firstLength);
    }
}
