/*
 * Checks how a library path is matched to a stem entry by its trailing folders and file name, and
 * how a stored index is decoded. Paths and sources are first brought to one normal form; a match
 * must then leave a root in front of the source and, unless that root is already known, agree in
 * length. A successful find adds its root to the index's state, so earlier lookups change later
 * answers and many cases build a fresh index. The decoding tests separate damage that costs one
 * entry from damage that rejects the whole text.
 */
#include "Stems/StemIndex.h"
#include "Stems/StemIndexFile.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <limits>

namespace {
StemEntry entry(const QString &key, const QString &source, std::optional<double> duration = std::nullopt) {
    StemEntry e;
    e.key = key;
    e.source = source;
    e.duration = duration;
    return e;
}
// The dash tells "no match" apart from a matched entry whose key is empty.
QString keyOf(const StemEntry *e) { return e ? e->key : QStringLiteral("-"); }
} // namespace

// Case, slash direction, Unicode composition and the extension are levelled. Only a dot inside the
// last path piece, and not at its start, begins an extension: "a.b/c" and "dir/.hidden" keep
// theirs, and "x/song.live.flac" loses just ".flac".
TEST(StemIndex, NormalForm) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"/Volumes/Music/Artist/Album/01 Song.FLAC", "/volumes/music/artist/album/01 song"},
        {"Artist\\Album\\01 Song.flac", "artist/album/01 song"},
        {"x/song.live.flac", "x/song.live"},
        {"dir/.hidden", "dir/.hidden"},
        {".flac", ".flac"},
        {"a.b/c", "a.b/c"},
        {"a/b.", "a/b"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StemIndex::normalForm(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Decomposed e + combining acute composes to the same text as the precomposed letter.
    EXPECT_EQ(StemIndex::normalForm(QString::fromUtf8("Caf\x65\xCC\x81.mp3")), QString::fromUtf8("caf\xC3\xA9"));
}

TEST(StemIndex, MatchingTable) {
    const QString nfc = QString::fromUtf8("Beyonc\xC3\xA9/D\xC3\xA9j\xC3\xA0 Vu/01 Song.flac");
    // Differs from the first spelling in letter case, accent composition and extension, yet both
    // normalise to the same tail, leaving "/srv/" as the root.
    const QString nfd = QString::fromUtf8("/srv/BEYONCE\xCC\x81/DE\xCC\x81JA\xCC\x80 VU/01 Song.m4a");
    const struct {
        const char *name;
        QString source;
        std::optional<double> duration;
        QString path;
        qint64 ms;
        bool found;
        QString learned;
    } cases[] = {
        {"worked example", "Artist/Album/01 Song.flac", 164.2, "/Volumes/Music/Artist/Album/01 Song.flac", 164000, true,
         "/volumes/music/"},
        {"windows root", "Artist/Album/01 Song.flac", 164.2, "C:\\Music\\Artist\\Album\\01 Song.flac", 164000, true,
         "c:/music/"},
        {"windows source", "D:\\Stems\\Artist\\Album\\01 Song.wav", std::nullopt,
         "/Volumes/Music/Stems/Artist/Album/01 Song.flac", 0, false, ""},
        {"nfc vs nfd and case", nfc, 200.0, nfd, 200000, true, "/srv/"},
        {"2999 ms off accepted", "A/B/s.flac", 100.0, "/m/A/B/s.flac", 102999, true, "/m/"},
        {"3000 ms off rejected", "A/B/s.flac", 100.0, "/m/A/B/s.flac", 103000, false, ""},
        {"3000 ms short rejected", "A/B/s.flac", 100.0, "/m/A/B/s.flac", 97000, false, ""},
        {"no track length", "A/B/s.flac", 100.0, "/m/A/B/s.flac", 0, true, "/m/"},
        {"no entry duration", "A/B/s.flac", std::nullopt, "/m/A/B/s.flac", 5000, true, "/m/"},
        {"nan duration", "A/B/s.flac", std::numeric_limits<double>::quiet_NaN(), "/m/A/B/s.flac", 5000, false, ""},
        {"bare file name never", "s.flac", std::nullopt, "/m/A/s.flac", 0, false, ""},
        {"single piece", "A/s.flac", std::nullopt, "s.flac", 0, false, ""},
        {"whole path never", "m/A/s.flac", std::nullopt, "m/A/s.flac", 0, false, ""},
        {"relative library path", "A/s.flac", std::nullopt, "m/A/s.flac", 0, true, "m/"},
        {"empty path", "A/s.flac", std::nullopt, "", 0, false, ""},
    };
    for (const auto &c : cases) {
        // Each row needs its own index. Had the 2999 ms row taught a shared one the root "/m/",
        // the 3000 ms rows would match through that root without a length test.
        StemIndex idx({entry("k", c.source, c.duration)});
        const StemEntry *e = idx.find(c.path, c.ms);
        EXPECT_EQ(e != nullptr, c.found) << c.name;
        // A rejected candidate must teach nothing; a match teaches the normalised path minus the
        // tail, with its closing slash.
        EXPECT_EQ(idx.learned(), c.learned.isEmpty() ? QStringList() : QStringList{c.learned}) << c.name;
    }
}

TEST(StemIndex, LongestTailWinsAndShorterTailsAreTriedAfterALengthMiss) {
    StemIndex idx({entry("long", "Music/A/B/s.flac", 10.0), entry("short", "A/B/s.flac", 50.0)});
    EXPECT_EQ(keyOf(idx.find("/x/Music/A/B/s.flac", 10000)), "long");
    // A new index again: the lookup above taught the first one "/x/", under which the longer tail
    // would match whatever the length.
    StemIndex idx2({entry("long", "Music/A/B/s.flac", 10.0), entry("short", "A/B/s.flac", 50.0)});
    EXPECT_EQ(keyOf(idx2.find("/x/Music/A/B/s.flac", 50000)), "short"); // the longer tail fails its length test
    EXPECT_EQ(idx2.learned(), QStringList{"/x/music/"});
}

// The first lookup compares 164200 ms with 164000 ms, passes and learns the root. After that
// 999000 ms against a 10-second entry still matches, because root plus source already identifies
// the file.
TEST(StemIndex, LearnedPrefixSkipsTheLengthTestAndIsKeptOnce) {
    StemIndex idx({entry("k", "Artist/Album/01 Song.flac", 164.2), entry("k2", "Artist/Album/02 Other.flac", 10.0)});
    ASSERT_EQ(keyOf(idx.find("/Volumes/Music/Artist/Album/01 Song.flac", 164000)), "k");
    EXPECT_EQ(keyOf(idx.find("/Volumes/Music/Artist/Album/02 Other.flac", 999000)), "k2"); // length ignored
    EXPECT_EQ(keyOf(idx.find("/Volumes/Music/Artist/Album/01 Song.mp3", 1)), "k");
    EXPECT_EQ(idx.learned(), QStringList{"/volumes/music/"});
}

TEST(StemIndex, RootsAreGivenBackWithoutDuplicates) {
    // Roots handed to the constructor count as learned from the start, so a 999999 ms track
    // matches the one-second entry with no earlier lookup.
    StemIndex idx({entry("k", "A/s.flac", 1.0)}, {"/lib/", "/other/", "/lib/"});
    EXPECT_EQ(idx.learned(), (QStringList{"/lib/", "/other/"}));
    EXPECT_EQ(keyOf(idx.find("/lib/A/s.ogg", 999999)), "k");
    EXPECT_EQ(keyOf(StemIndex({}, {"/lib/"}).find("/lib/A/s.ogg", 0)), "-"); // empty index answers nothing
}

TEST(StemIndex, SharedNormalFormKeepsTheFirstEntry) {
    // Both sources normalise to "a/b/song". The lookup answers with the earlier one, while the
    // entry list still holds both.
    StemIndex idx({entry("first", "A/B/Song.flac"), entry("second", "a\\b\\SONG.mp3")});
    EXPECT_EQ(keyOf(idx.find("/m/A/B/Song.flac", 0)), "first");
    EXPECT_EQ(idx.entries().size(), 2);
}

TEST(StemIndex, PathsWithManySlashesAreMatchedInLinearTime) {
    // A server chooses the path: a lookup must not copy and hash every tail of it.
    StemIndex index({entry("k", "artist/album/song.flac"), entry("d", "deep/x.flac")});
    struct Case {
        const char *ending;
        const char *expect;
    } cases[] = {
        {"/artist/album/song.flac", "k"},
        {"/nothing/here.flac", "-"},
        {"/", "-"},
    };
    // The fastest of up to fifteen lookups (two seconds at most) of a path with this many slashes, in
    // nanoseconds: a busy machine preempts some lookups, hardly all of them.
    const auto fastest = [&](const Case &c, int slashes) {
        const QString path = QString(QStringLiteral("/a")).repeated(slashes) + QString::fromLatin1(c.ending);
        qint64 best = std::numeric_limits<qint64>::max();
        QElapsedTimer all;
        all.start();
        for (int i = 0; i < 15 && (i == 0 || all.elapsed() < 2000); ++i) {
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(keyOf(index.find(path, 0)), c.expect) << slashes;
            best = std::min(best, clock.nsecsElapsed());
        }
        // At least one nanosecond, so the ratio below never divides by zero.
        return std::max<qint64>(best, 1);
    };
    // Against itself in the same run, so a slow or busy machine does not matter: eighty times the slashes
    // take about eighty times as long when linear (up to a few times more on a busy machine, once the long
    // path leaves the processor's caches), six thousand times when every tail is copied.
    for (const auto &c : cases) {
        const qint64 small = fastest(c, 2500), large = fastest(c, 200000);
        // The bound of 1500 lies between 80 for linear growth (200000 / 2500) and 6400 for
        // quadratic growth, leaving room for noise on both sides.
        EXPECT_LT(double(large) / double(small), 1500.0) << c.ending << ": " << small << " ns, then " << large << " ns";
    }
}

// Numbers may arrive as text and text as numbers, and fractions of a size are cut (12.9 gives 12).
// List items that are no objects are dropped, but an empty object stays as an entry with default
// values.
TEST(StemIndexFile, DecodesLeniently) {
    const auto f = StemIndexFile::decode(R"({"tracks":[{"key":"k","source":"s","duration":"180.5","samplerate":"48000",
        "model":7,"finished":1.5e9,"stems":[{"name":"vocals","file":"v.flac","size":12.9,"mtime":"-3"},"bad",{}]},
        [],{"key":null,"stems":{}}]})");
    ASSERT_TRUE(f);
    // The text has no version, so this is the default.
    EXPECT_EQ(f->version, 1);
    ASSERT_EQ(f->tracks.size(), 2);
    const StemEntry &e = f->tracks[0];
    EXPECT_EQ(e.duration, 180.5);
    EXPECT_EQ(e.samplerate, 48000);
    EXPECT_EQ(e.model, "7");
    EXPECT_EQ(e.finished, 1.5e9);
    ASSERT_EQ(e.stems.size(), 2);
    EXPECT_EQ(e.stems[0], (StemFile{"vocals", "v.flac", 12, -3}));
    EXPECT_EQ(e.stems[1], StemFile{});
    EXPECT_EQ(f->tracks[1].key, "");
    EXPECT_TRUE(f->tracks[1].stems.isEmpty());
    EXPECT_FALSE(f->tracks[1].duration);

    // The top level has to be a complete JSON object; an empty one is valid and simply holds no
    // tracks.
    for (const char *bad : {"", "[]", "{", "\"text\"", "null"})
        EXPECT_FALSE(StemIndexFile::decode(bad)) << bad;
    EXPECT_EQ(StemIndexFile::decode("{}")->tracks.size(), 0);
}

TEST(StemIndexFile, LongIndexesSkipEntriesThatDontRead) {
    // Long enough to be read in several slices; every 997th entry is no object.
    QByteArray body = R"({"version":2,"tracks":[)";
    for (int i = 0; i < 5000; ++i) {
        if (i)
            body += ',';
        // Hits i = 3, 1000, 1997, 2994, 3991 and 4988: six entries dropped, 4994 left. Position 3
        // therefore holds "k4".
        body += i % 997 == 3
                    ? QByteArray("[]")
                    : R"({"key":"k)" + QByteArray::number(i) + R"(","source":"a/)" + QByteArray::number(i) +
                          R"(.flac","duration":200,"stems":[{"name":"vocals","file":"vocals.flac","size":9}]})";
    }
    body += "]}";
    const auto f = StemIndexFile::decode(body);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->version, 2);
    ASSERT_EQ(f->tracks.size(), 4994);
    EXPECT_EQ(f->tracks[3].key, "k4");
    EXPECT_EQ(f->tracks.last().key, "k4999");
    EXPECT_EQ(f->tracks.last().stems, (QList<StemFile>{{"vocals", "vocals.flac", 9, 0}}));
    // Texts that come again are held once.
    EXPECT_EQ(f->tracks.first().stems[0].file.constData(), f->tracks.last().stems[0].file.constData());
    EXPECT_FALSE(StemIndexFile::decode("[" + body + "]"));
    // Removes the closing "]}" so that the text ends inside a string. The thousands of good
    // entries before the cut must not come back as a partial index.
    body.chop(2);
    EXPECT_FALSE(StemIndexFile::decode(body + R"(,{"key":"cut short})"));
}
