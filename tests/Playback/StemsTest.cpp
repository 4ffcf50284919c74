/*
 * Checks the fixed order and colours of stem names, and when a track counts as available offline.
 * The order and colour cases call static functions. The offline cases fill a real cache from a
 * local peer and then ask the playback manager, which looks for complete cache entries under keys
 * made from stem entry, file and quality, or from the track's part.
 */
#include "Playback/Stems.h"
#include "Downloads/CacheKeys.h"
#include "PlaybackFixture.h"
#include "support/FakePeer.h"

// Known names come first in a fixed order, which the row with all eight shows in full; other names
// follow. Comparison is case-sensitive, so "Vocals" lands among the unknown ones, and duplicates
// are kept.
TEST(Stems, Sort) {
    struct Case {
        QStringList in, out;
    } cases[] = {
        {{"other", "vocals", "keys", "mix", "drums", "pads"}, {"vocals", "drums", "other", "mix", "keys", "pads"}},
        {{"other", "A", "vocals", "B", "mix"}, {"vocals", "other", "mix", "A", "B"}},
        {{}, {}},
        {{"Vocals", "bass", "zeta", "vocals"}, {"vocals", "bass", "Vocals", "zeta"}},
        {{"mix", "instrumental", "other", "piano", "guitar", "bass", "drums", "vocals"},
         {"vocals", "drums", "bass", "guitar", "piano", "other", "instrumental", "mix"}},
        {{"drums", "x", "drums", "x"}, {"drums", "drums", "x", "x"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Stems::sort(c.in), c.out) << c.in.join(',').toStdString();
}

// A name outside the table, including "Vocals" and the empty one, gets the same grey as "mix".
TEST(Stems, Colours) {
    struct Case {
        const char *name;
        quint32 colour;
    } cases[] = {{"vocals", 0xFF7AB6},       {"drums", 0xFFB547},  {"bass", 0x7C8CFF},
                 {"other", 0x4CD07D},        {"guitar", 0xFF8A5C}, {"piano", 0xB48CFF},
                 {"instrumental", 0x3DD6C6}, {"mix", 0x8E8E93},    {"Vocals", 0x8E8E93},
                 {"keys", 0x8E8E93},         {"", 0x8E8E93}};
    for (const auto &c : cases)
        EXPECT_EQ(Stems::color(c.name), c.colour) << c.name;
    // Keeps the two tables in step: adding a stem to one and not to the other fails here.
    EXPECT_EQ(Stems::colors().size(), Stems::order().size());
}

namespace {
struct CachedStems : PlaybackFixture {
    FakePeer peer;
    // Numbers the served files, so each fill() uses its own path on disk and on the peer.
    int served = 0;

    // Puts `bytes` under `key` in the cache, complete.
    void fill(const QString &key, qint64 bytes = 3000) {
        const QString path = "/f" + QString::number(++served);
        const QString file = tmp.filePath("served" + QString::number(served));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        // Closed before it is served, so that buffered bytes are on disk when the peer reads the
        // file.
        f.close();
        peer.serveFile(path, file);
        const QUrl url = peer.url(path);
        // The address is captured by value, so the callback stays valid however late the cache
        // calls it.
        auto res = cache->acquire(key, [url]() -> std::optional<QUrl> { return url; });
        res->downloadAll({}, [] { return false; });
        EXPECT_TRUE(res->isComplete()) << key.toStdString();
        cache->release(res);
        // Completeness is asked again after the release, because the cases rely on the entry
        // staying in the cache with nobody holding it.
        EXPECT_TRUE(cache->isComplete(key));
    }

    // Sizes are 1000 plus the length of the name, for example 1006 for "vocals". They need not
    // equal the 3000 bytes that fill() stores; the cached check passes all the same.
    static StemEntry entry(const QStringList &names) {
        StemEntry e;
        e.key = "Artist/Album/01 Song";
        e.source = "Artist/Album/01 Song.flac";
        for (const QString &n : names)
            e.stems << StemFile{n, n + ".flac", 1000 + n.size(), 0};
        return e;
    }
};
} // namespace

TEST_F(CachedStems, AtSomeQuality) {
    auto &p = make();
    const StemEntry three = entry({"vocals", "drums", "bass"});
    EXPECT_TRUE(p.stemsCached(entry({}))); // nothing to fetch
    EXPECT_FALSE(p.stemsCached(three));

    // Complete only at Standard: cached.
    for (const StemFile &f : three.stems)
        fill(CacheKeys::stem(three, f, StemQuality::Standard));
    EXPECT_TRUE(p.stemsCached(three));

    // One file missing at every quality: not cached, whatever the others hold.
    const StemEntry four = entry({"vocals", "drums", "bass", "piano"});
    for (StemQuality q : {StemQuality::Lossless, StemQuality::High, StemQuality::Saver})
        for (const StemFile &f : three.stems)
            fill(CacheKeys::stem(four, f, q));
    // Three of the four files are complete at three qualities each, but piano has none, and one
    // gap is enough.
    EXPECT_FALSE(p.stemsCached(four));
    // Index 3 is piano. One quality will do for each file, and it need not be the same for all.
    fill(CacheKeys::stem(four, four.stems[3], StemQuality::Saver));
    EXPECT_TRUE(p.stemsCached(four));
}

// A track with stems is judged by its stems, a track without them by its original file.
TEST_F(CachedStems, PlayableOfflineAndHasStems) {
    // Written before make(), so the index is in place when the manager is set up.
    writeFile("stem_index.json",
              R"({"version":2,"tracks":[{"key":"Artist/Album/01 Song","source":"Artist/Album/01 Song.flac",
      "stems":[{"name":"vocals","file":"vocals.flac","size":1006},{"name":"drums","file":"drums.flac","size":1005}]}]})");
    auto &p = make();
    Track withStems = track(1);
    // The path ends in the "source" of the index entry, which ties this track to its stems; the
    // plain track's path has no counterpart there.
    withStems.partFile = "/music/Artist/Album/01 Song.flac";
    withStems.partKey = "/library/parts/1/file.flac";
    withStems.partId = 1;
    withStems.partSize = 3000;
    Track plain = track(2);
    plain.partFile = "/music/Other/Song.flac";
    plain.partKey = "/library/parts/2/file.flac";
    plain.partId = 2;
    plain.partSize = 3000;
    Track noPart = track(3);
    noPart.partKey.reset();

    EXPECT_TRUE(p.hasStems(withStems));
    EXPECT_FALSE(p.hasStems(plain));
    EXPECT_FALSE(p.playableOffline(withStems));
    EXPECT_FALSE(p.playableOffline(plain));
    EXPECT_FALSE(p.playableOffline(noPart));

    // The original of a track with stems does not count; its stems do.
    fill(PlaybackManager::plexKey(withStems));
    EXPECT_FALSE(p.playableOffline(withStems));
    const StemEntry e = *stems->find(withStems);
    for (const StemFile &f : e.stems)
        fill(CacheKeys::stem(e, f, StemQuality::High));
    EXPECT_TRUE(p.playableOffline(withStems));

    fill(PlaybackManager::plexKey(plain));
    EXPECT_TRUE(p.playableOffline(plain));
    // Missing part fields appear as the text "null" in the key. Such a track has nothing to fetch
    // and is not playable offline.
    EXPECT_EQ(PlaybackManager::plexKey(noPart), "plex|null|null");
    EXPECT_FALSE(p.playableOffline(noPart));
}
