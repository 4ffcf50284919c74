/*
 * Runs StemPlaylists::refresh against canned album and search lookups and checks which stored
 * tracks it replaces, what it prints and how often the file is written. The fixture owns a store
 * in a temporary directory and two sets of answers; its refresh() helper captures stdout around
 * one awaited run. Control passes from the store to a lookup, which suspends for a millisecond,
 * may run a callback, and then answers or throws. That gap lets a case edit the store, or destroy
 * it, while a refresh is halfway.
 */
#include "Playback/StemPlaylists.h"
#include "support/TestUtil.h"

#include <QTemporaryDir>
#include <QCoro/QCoroTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Tracks made here share artist, album key "A" and duration, so two of them differ just in rating
// key, title, album name and file. Matching can then be tied to one of those four.
Track track(const QString &key, const QString &title, const QString &album, std::optional<QString> file = {}) {
    Track t;
    t.ratingKey = key;
    t.title = title;
    t.artist = QStringLiteral("Band");
    t.album = album;
    t.albumKey = QStringLiteral("A");
    t.partFile = std::move(file);
    t.durationMs = 200000;
    return t;
}

// The track is taken by value, so the change lands on a copy and the track it derives from stays
// usable for further variants.
Track with(Track t, const std::function<void(Track &)> &change) {
    change(t);
    return t;
}

// A lookup answer that really waits (the refresh resumes from the event loop); none: the lookup fails.
QCoro::Task<QList<Track>> answer(std::optional<QList<Track>> tracks, std::function<void()> meanwhile) {
    // Suspending here hands control back to the event loop. Without it the lookup would finish in
    // one go and nothing could happen between question and answer.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Runs after the suspension and before the answer is delivered, so whatever it does falls
    // inside the lookup.
    if (meanwhile)
        meanwhile();
    if (!tracks)
        throw std::runtime_error("lookup failed");
    co_return *tracks;
}

// Canned answers by key; a key without an answer fails. Every question asked is noted.
struct Canned {
    // A stored nullopt and a missing key mean the same, a failed lookup; an empty list means the
    // lookup worked and found nothing.
    QHash<QString, std::optional<QList<Track>>> answers;
    QStringList asked;
    std::function<void()> meanwhile;
    // The returned function keeps a pointer to this object and reads the answers when it is
    // called. The object must outlive the refresh, and answers may be set after the lookup was
    // handed out.
    StemPlaylists::Lookup lookup() {
        return [this](QString key) {
            asked << key;
            // QHash::value gives a default-constructed optional for an unknown key, which makes
            // answer() throw.
            return answer(answers.value(key), meanwhile);
        };
    }
};

struct StemPlaylistRefresh : ::testing::Test {
    // Declared before the store, so the directory is destroyed after it and still exists while the
    // store shuts down.
    QTemporaryDir dir;
    std::unique_ptr<StemPlaylists> store = std::make_unique<StemPlaylists>(dir.path());
    Canned albums;
    Canned search;

    // Awaits one refresh to its end and returns its result. With withSearch false the store gets
    // an empty Lookup, which means there is no search to fall back on.
    bool refresh(bool withSearch = true, std::string *line = nullptr) {
        ::testing::internal::CaptureStdout();
        const bool changed =
            testutil::await(store->refresh(albums.lookup(), withSearch ? search.lookup() : StemPlaylists::Lookup()));
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (line)
            *line = out;
        return changed;
    }
};

} // namespace

// With nothing stored, neither lookup is called, yet the summary line is still printed with zeros.
TEST_F(StemPlaylistRefresh, NoPlaylistsAsksNothing) {
    std::string line;
    EXPECT_FALSE(refresh(true, &line));
    EXPECT_EQ(line, "[stemplaylists] refresh: 0 albums, changed=false, unmatched=0\n");
    EXPECT_TRUE(albums.asked.isEmpty());
    EXPECT_TRUE(search.asked.isEmpty());
}

// Each row stores one track, offers candidates through the album answer or the search answer, and
// names the track expected afterwards. The variants below change just enough fields to leave one
// way of matching open.
TEST_F(StemPlaylistRefresh, Matching) {
    const Track stored = track("1", "Song", "Record", QString("/m/song.flac"));
    const Track other = track("2", "Other", "Record", QString("/m/other.flac"));
    const Track renumbered = with(stored, [](Track &t) { t.partId = 11; });
    // Rating key and title both differ, so the shared file path is the one thing that can connect
    // this to the stored track.
    const Track readded = with(stored, [](Track &t) {
        t.ratingKey = "9";
        t.title = "Song (remaster)";
    });
    // Without a file and under another rating key, this can match by title, artist and album
    // alone. Its twin below differs in album, and the two rows with swapped order show that the
    // stored album wins over list position.
    const Track inOwnAlbum = with(stored, [](Track &t) {
        t.ratingKey = "5";
        t.partFile.reset();
    });
    const Track inCompilation = with(stored, [](Track &t) {
        t.ratingKey = "6";
        t.album = "Hits";
        t.partFile.reset();
    });
    const Track noAlbum = with(stored, [](Track &t) {
        t.album = "";
        t.partFile.reset();
    });
    // Named "Live" while the stored album is empty: with no album to compare, the first candidate
    // with the right title and artist is taken, ahead of inOwnAlbum later in the list.
    const Track firstTitleMatch = with(noAlbum, [](Track &t) {
        t.ratingKey = "7";
        t.album = "Live";
    });
    // The trailing space and tab sit on the stored side and the accent of the album on the other
    // side, so both sides have to be folded before they are compared.
    const Track accented = with(stored, [](Track &t) {
        t.title = "Café ";
        t.album = "Record\t";
        t.partFile.reset();
    });
    const Track plain = with(accented, [](Track &t) {
        t.ratingKey = "8";
        t.title = "CAFE";
        t.artist = "band";
        t.album = "récord";
    });
    const Track twoLetters = with(stored, [](Track &t) {
        t.title = "Straße Æon";
        t.album = "Cœur";
        t.partFile.reset();
    });
    const Track spelledOut = with(twoLetters, [](Track &t) {
        t.ratingKey = "9";
        t.title = "STRASSE aeon";
        t.album = "COEUR";
    });
    // Folding drops a trailing space or tab but not a newline, so "Song\n" and "Song" stay
    // different titles and the entry counts as unmatched.
    const Track lineBreak = with(stored, [](Track &t) {
        t.title = "Song\n";
        t.partFile.reset();
    });
    const Track withStem = with(stored, [](Track &t) { t.stemKey = "stem-1"; });
    // A lookup result without a stem key takes over the stored one. Here that makes the result
    // equal to what is stored, so nothing changes and nothing is written, while movedStemless
    // still differs by its part id.
    const Track sameButStemless = with(withStem, [](Track &t) { t.stemKey.reset(); });
    const Track movedStemless = with(sameButStemless, [](Track &t) { t.partId = 12; });
    const Track noKey = with(stored, [](Track &t) { t.albumKey.reset(); });

    struct Case {
        const char *what;
        Track stored;
        std::optional<QList<Track>> album; // none: the album lookup fails
        std::optional<QList<Track>> found; // none: the search fails
        Track expected;
        bool changed;
        int unmatched;
    } cases[] = {
        {"same rating key, new part id", stored, QList<Track>{other, renumbered}, {}, renumbered, true, 0},
        {"new rating key, same file", stored, QList<Track>{other, readded}, {}, readded, true, 0},
        {"stored album first", stored, QList<Track>{inOwnAlbum, inCompilation}, {}, inOwnAlbum, true, 0},
        {"stored album second", stored, QList<Track>{inCompilation, inOwnAlbum}, {}, inOwnAlbum, true, 0},
        {"empty album takes the first title match",
         noAlbum,
         QList<Track>{other, firstTitleMatch, inOwnAlbum},
         {},
         firstTitleMatch,
         true,
         0},
        {"folding", accented, QList<Track>{other, plain}, {}, plain, true, 0},
        {"ß, æ and œ fold to two letters", twoLetters, QList<Track>{other, spelledOut}, {}, spelledOut, true, 0},
        {"a line break is not trimmed", lineBreak,
         QList<Track>{other, with(stored,
                                  [](Track &t) {
                                      t.ratingKey = "3";
                                      t.partFile.reset();
                                  })},
         QList<Track>{}, lineBreak, false, 1},
        {"album fails, search finds", stored, {}, QList<Track>{other, renumbered}, renumbered, true, 0},
        {"album misses, search finds", stored, QList<Track>{other}, QList<Track>{renumbered}, renumbered, true, 0},
        {"no album key, search finds",
         noKey,
         {},
         QList<Track>{with(noKey, [](Track &t) { t.partId = 3; })},
         with(noKey, [](Track &t) { t.partId = 3; }),
         true,
         0},
        {"neither finds", stored, {}, {}, stored, false, 1},
        {"stem key inherited",
         withStem,
         QList<Track>{movedStemless},
         {},
         with(movedStemless, [](Track &t) { t.stemKey = "stem-1"; }),
         true,
         0},
        {"equal result", withStem, QList<Track>{sameButStemless}, {}, withStem, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Iterates over a copy, because deletePlaylist changes the list that lists() refers to.
        // Each row thus starts from an empty store.
        for (const StemPlaylist &p : QList<StemPlaylist>(store->lists()))
            store->deletePlaylist(p.id);
        // A level of 0.2 is not the default, so the mix is really stored and the later comparison
        // has something to compare.
        const StemPlaylist p = store->create("P", {c.stored}, {{"vocals", StemSetting{0.2f, false, false}}});
        albums.answers = {{"A", c.album}};
        search.answers = {{c.stored.title, c.found}};
        albums.asked.clear();
        search.asked.clear();
        // Writes still pending from the delete and create calls are finished first; otherwise they
        // would be counted as writes of the refresh.
        store->flush();
        const int writes = store->writes();

        std::string line;
        EXPECT_EQ(refresh(true, &line), c.changed);
        const StemPlaylist now = *store->list(p.id);
        EXPECT_EQ(now.items[0].track, c.expected);
        EXPECT_EQ(now.items[0].uid, p.items[0].uid);
        EXPECT_EQ(now.items[0].mix, p.items[0].mix);
        // A refresh is not an edit by the user, so the date stays even when the track was
        // replaced.
        EXPECT_EQ(now.updated, p.updated);
        EXPECT_EQ(now.created, p.created);
        // The line counts albums that answered, not albums asked: a failed lookup or an entry
        // without an album key gives 0.
        const int albumsAnswered = c.stored.albumKey && c.album ? 1 : 0;
        EXPECT_EQ(line, QStringLiteral("[stemplaylists] refresh: %1 albums, changed=%2, unmatched=%3\n")
                            .arg(albumsAnswered)
                            .arg(c.changed ? "true" : "false")
                            .arg(c.unmatched)
                            .toStdString());
        store->flush();
        EXPECT_EQ(store->writes(), writes + (c.changed ? 1 : 0));
        if (c.changed) { // the replacement reached the file
            EXPECT_EQ(StemPlaylists(dir.path()).list(p.id)->items[0].track, c.expected);
        }
    }
}

// Five entries in two playlists share two album keys and two titles, and each key and title is
// asked once.
TEST_F(StemPlaylistRefresh, EachAlbumAndTitleAskedOnce) {
    const Track a = track("1", "Same", "Record");
    const Track b = track("2", "Same", "Record");
    Track c = track("3", "Else", "Other");
    c.albumKey = "B";
    store->create("P", {a, b, c}, {});
    store->create("Q", {a, c}, {});
    albums.answers = {{"A", std::nullopt}, {"B", QList<Track>{}}};
    search.answers = {{"Same", QList<Track>{with(a, [](Track &t) { t.partId = 1; })}}};
    std::string line;
    EXPECT_TRUE(refresh(true, &line));
    // Sorted because the order of the album questions is left open, whereas the titles must come
    // in the order of their first appearance.
    albums.asked.sort();
    EXPECT_EQ(albums.asked, (QStringList{"A", "B"}));
    EXPECT_EQ(search.asked, (QStringList{"Same", "Else"}));
    // Album B answered with an empty list and counts as 1. The search result for "Same" serves a,
    // b and the second a; "Else" has no answer, so c stays unmatched in both playlists, which
    // gives 2.
    EXPECT_EQ(line, "[stemplaylists] refresh: 1 albums, changed=true, unmatched=2\n");

    // Without a search, an album that fails leaves its entries as they are.
    albums.asked.clear();
    search.asked.clear();
    EXPECT_FALSE(refresh(false, &line));
    EXPECT_EQ(line, "[stemplaylists] refresh: 1 albums, changed=false, unmatched=5\n");
    EXPECT_TRUE(search.asked.isEmpty());
}

TEST_F(StemPlaylistRefresh, EditsMadeDuringTheLookupsSurvive) {
    const Track a = track("1", "One", "Record");
    const Track b = track("2", "Two", "Record");
    const StemPlaylist p = store->create("P", {a, b}, {});
    const StemPlaylist q = store->create("Q", {a}, {});
    const Track newA = with(a, [](Track &t) { t.partId = 5; });
    const Track newB = with(b, [](Track &t) { t.partId = 6; });
    albums.answers = {{"A", QList<Track>{newA, newB}}};
    // Both playlists use the one album key "A", so this runs once, with the refresh already under
    // way. Results must therefore be applied by entry to the current lists, not by writing back an
    // earlier copy.
    albums.meanwhile = [&] {
        store->remove(p.id, p.items[0].uid);
        store->rename(q.id, "Renamed");
        store->add(q.id, {b}, {}); // came after the lookup began: left as it is
    };
    EXPECT_TRUE(refresh());
    const StemPlaylist nowP = *store->list(p.id);
    ASSERT_EQ(nowP.items.size(), 1);
    EXPECT_EQ(nowP.items[0].uid, p.items[1].uid);
    EXPECT_EQ(nowP.items[0].track, newB);
    const StemPlaylist nowQ = *store->list(q.id);
    EXPECT_EQ(nowQ.title, "Renamed");
    ASSERT_EQ(nowQ.items.size(), 2);
    EXPECT_EQ(nowQ.items[0].track, newA);
    // The answer contained newB, but this entry joined after the refresh had collected its
    // entries.
    EXPECT_EQ(nowQ.items[1].track, b);
    store->flush();
    EXPECT_EQ(StemPlaylists(dir.path()).lists(), store->lists());
}

TEST_F(StemPlaylistRefresh, StoreGoneDuringTheLookup) {
    store->create("P", {track("1", "One", "Record")}, {});
    albums.answers = {{"A", QList<Track>{}}};
    // Destroys the store while its own coroutine is suspended. On resuming, refresh has to notice
    // this, touch no member, print nothing and return false.
    albums.meanwhile = [&] { store.reset(); };
    ::testing::internal::CaptureStdout();
    QCoro::Task<bool> running = store->refresh(albums.lookup(), search.lookup());
    EXPECT_FALSE(testutil::await(std::move(running)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}
