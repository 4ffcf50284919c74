/*
 * Exercises the playlist store's edits, its JSON file and the names it gives to mixes. The fixture
 * opens a StemPlaylists on a temporary directory with a clock moved by hand, so dates can be
 * compared exactly. A case edits through the store, then looks at the lists in memory, at the
 * flushed file, or at a second store opened on the same directory. Pending writes have to be
 * flushed before the file or the write counter is read, and open() destroys the previous store, so
 * references to it end there.
 */
#include "Playback/StemPlaylists.h"
#include "Core/Log.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Core/StrictJson.h"
#include "Playback/MixPresets.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns empty bytes when the file can't be opened, so a missing file and an empty one look alike
// to the caller.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that; when it fails it leaves this helper, not the
// calling test.
void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// With no flags this gives an audible, unsoloed stem, so at(0.8f) is the default setting that
// normalising drops from a mix.
StemSetting at(float level, bool muted = false, bool solo = false) { return StemSetting{level, muted, solo}; }

// An empty title becomes "Song " plus the key, so tracks with different keys also differ in title.
// All share the album key "a1".
Track track(const QString &key, const QString &title = {}) {
    Track t;
    t.ratingKey = key;
    t.title = title.isEmpty() ? QStringLiteral("Song ") + key : title;
    t.artist = QStringLiteral("Band");
    t.album = QStringLiteral("Record");
    t.albumKey = QStringLiteral("a1");
    t.durationMs = 180000;
    return t;
}

// A clock the test moves by hand, so every date is known.
struct ManualClock {
    QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // The function holds a pointer to this clock and reads the time on each call, so a tick is
    // seen by a store that is already open. The clock must outlive that store.
    StemPlaylists::Clock fn() {
        return [this] { return at; };
    }
    // The default step of 1.5 seconds puts a fraction into the dates, which shows whether
    // milliseconds survive the file.
    void tick(int ms = 1500) { at = at.addMSecs(ms); }
};

// Member order matters: settings keeps the address of secrets, and the store reads the clock and
// writes into dir. Members are destroyed in reverse, so the store goes first.
struct StemPlaylistsStore : ::testing::Test {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings{dir.filePath("prefs"), &secrets};
    ManualClock clock;
    std::unique_ptr<StemPlaylists> store;

    // Stands for a new launch. The old store is destroyed before the new one reads the file;
    // several cases reopen without a flush, so destruction has to leave the latest edits on disk.
    StemPlaylists &open() {
        store.reset();
        store = std::make_unique<StemPlaylists>(dir.path(), clock.fn());
        return *store;
    }
    QString path() const { return dir.filePath("stem-playlists.json"); }
    // Flushes first, since an edit may still be waiting to be written.
    QByteArray onDisk() {
        store->flush();
        return readAll(path());
    }
    QJsonArray fileArray() { return QJsonDocument::fromJson(onDisk()).array(); }
    // Names of the copies kept of files that did not decode.
    QStringList asides() const { return QDir(dir.path()).entryList({"stem-playlists.json.bad-*"}, QDir::Files); }
};

} // namespace

TEST_F(StemPlaylistsStore, CreateStoresNormalisedMixNewestFirst) {
    auto &s = open();
    EXPECT_TRUE(s.lists().isEmpty());
    // Opening a store on an empty directory reads nothing and creates no file; the first save does
    // that.
    EXPECT_FALSE(QFile::exists(path()));
    QSignalSpy changed(&s, &StemPlaylists::listsChanged);

    const StemPlaylist older = s.create("Older", {}, {});
    clock.tick();
    const StemPlaylist made =
        s.create("Road", {track("1"), track("2")}, {{"vocals", at(0.8f, true)}, {"drums", at(0.8f)}});
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(s.lists().size(), 2);
    EXPECT_EQ(s.lists()[0], made); // newest first
    EXPECT_EQ(s.lists()[1].id, older.id);
    // Ids are upper-case UUIDs in the 8-4-4-4-12 form, without the braces QUuid adds by default.
    EXPECT_TRUE(
        QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(made.id).hasMatch())
        << made.id.toStdString();
    ASSERT_EQ(made.items.size(), 2);
    EXPECT_NE(made.items[0].uid, made.items[1].uid);
    EXPECT_EQ(made.tracks(), (QList<Track>{track("1"), track("2")}));
    // Vocals sit at 0.8 but are muted, so they are kept. Drums at a plain 0.8 equal the default
    // and are dropped. Both tracks get this same reduced mix.
    const Mix vocalsMuted{{"vocals", at(0.8f, true)}};
    EXPECT_EQ(made.mixes(), (QList<Mix>{vocalsMuted, vocalsMuted}));
    EXPECT_EQ(made.created, clock.at);
    EXPECT_EQ(made.updated, clock.at);
    EXPECT_FALSE(made.artThumb);
    EXPECT_EQ(s.list(made.id), made);
    EXPECT_FALSE(s.list("nope"));

    const QJsonArray file = fileArray();
    ASSERT_EQ(file.size(), 2);
    const QJsonObject first = file[0].toObject();
    EXPECT_EQ(first.value("id").toString(), made.id);
    EXPECT_EQ(first.value("title").toString(), "Road");
    // 2026-01-01 00:00:01.5 UTC in seconds since 2001-01-01.
    EXPECT_DOUBLE_EQ(first.value("created").toDouble(), 1767225600.0 - 978307200.0 + 1.5);
    // The same 788918401.5 as created, since nothing has edited the playlist yet.
    EXPECT_DOUBLE_EQ(first.value("updated").toDouble(), 1767225600.0 - 978307200.0 + 1.5);
    // A playlist without a cover leaves the key out instead of writing null, though reading
    // accepts both.
    EXPECT_FALSE(first.contains("artThumb"));
    const QJsonObject entry = first.value("items").toArray()[0].toObject();
    EXPECT_EQ(entry.value("mix").toObject().keys(), QStringList{"vocals"});
    EXPECT_EQ(entry.value("track").toObject().value("ratingKey").toString(), "1");

    // The next launch reads the same playlists back.
    const QList<StemPlaylist> before = s.lists();
    // The comparison uses a copy, because open() destroys the store that s refers to.
    EXPECT_EQ(open().lists(), before);
}

// Each row creates a playlist from a mix and checks both what is stored and how it is named. The
// name must be the same before and after normalising, so stems at the default can't turn a preset
// into a custom mix.
TEST_F(StemPlaylistsStore, MixesAndTheirNames) {
    auto &s = open();
    Mix allDefault;
    for (const QString &stem : StemPlaylists::allStems())
        allDefault.insert(stem, at(0.8f));
    const Mix aCappella{{"vocals", at(0.8f, false, true)}};
    struct Case {
        const char *what;
        Mix mix;
        Mix stored;
        // Chooses the spelling of the a cappella label; it has no effect on the stored mix.
        bool acapella;
        QString label;
    } cases[] = {
        {"empty", {}, {}, false, "Full Mix"},
        {"every stem at the default", allDefault, {}, false, "Full Mix"},
        {"a hair above 0.8 is not the default",
         {{"bass", at(0.8000001f)}},
         {{"bass", at(0.8000001f)}},
         false,
         "Custom Mix"},
        {"karaoke",
         {{"vocals", at(0.8f, true)}, {"piano", at(0.8f)}},
         {{"vocals", at(0.8f, true)}},
         false,
         "Instrumental"},
        {"a cappella", aCappella, aCappella, false, "A Cappella"},
        {"a cappella, other spelling", aCappella, aCappella, true, "Acapella"},
        {"rhythm",
         {{"drums", at(0.8f, false, true)}, {"bass", at(0.8f, false, true)}},
         {{"drums", at(0.8f, false, true)}, {"bass", at(0.8f, false, true)}},
         false,
         "Rhythm"},
        {"no preset", {{"piano", at(0.8f, true)}}, {{"piano", at(0.8f, true)}}, false, "Custom Mix"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings.setAcapella(c.acapella);
        const StemPlaylist p = s.create(c.what, {track("1")}, c.mix);
        EXPECT_EQ(p.items[0].mix, c.stored);
        EXPECT_EQ(StemPlaylists::label(c.mix, settings), c.label);
        EXPECT_EQ(StemPlaylists::label(p.items[0].mix, settings), c.label);
    }
    // The level survives the file as the same float.
    const StemPlaylist hair = open().lists()[5];
    // Eight rows were created and the newest comes first, so the third row, index 2, is found at 7
    // - 2 = 5.
    EXPECT_EQ(hair.title, "a hair above 0.8 is not the default");
    // 0.8000001f is the very next float above 0.8f. Writing the level with too few digits would
    // turn it into the default.
    EXPECT_EQ(hair.items[0].mix, (Mix{{"bass", at(0.8000001f)}}));
}

TEST_F(StemPlaylistsStore, EditsGoThroughThePlaylist) {
    auto &s = open();
    const StemPlaylist p = s.create("Mine", {track("1")}, {});
    const QDateTime created = clock.at;
    clock.tick();

    // Bass at the default is dropped here as in create, and both added tracks share the remaining
    // drums setting.
    s.add(p.id, {track("1"), track("2")}, {{"drums", at(0.8f, true)}, {"bass", at(0.8f)}});
    StemPlaylist now = *s.list(p.id);
    ASSERT_EQ(now.items.size(), 3);
    EXPECT_EQ(now.items[1].track, track("1")); // a held track adds a new entry
    EXPECT_NE(now.items[1].uid, now.items[0].uid);
    EXPECT_EQ(now.items[2].mix, (Mix{{"drums", at(0.8f, true)}}));
    // An edit moves updated to the clock's time and leaves created alone.
    EXPECT_EQ(now.created, created);
    EXPECT_EQ(now.updated, clock.at);

    clock.tick();
    s.setMix(p.id, now.items[0].uid, {{"vocals", at(0.3f)}, {"bass", at(0.8f)}});
    EXPECT_EQ(s.list(p.id)->items[0].mix, (Mix{{"vocals", at(0.3f)}}));
    s.remove(p.id, now.items[1].uid);
    EXPECT_EQ(s.list(p.id)->items.size(), 2);
    // The former third entry moved up and kept its uid. Entries are addressed by uid because their
    // index shifts like this.
    EXPECT_EQ(s.list(p.id)->items[1].uid, now.items[2].uid);

    // An unknown entry changes nothing but still marks the playlist updated and saves it.
    clock.tick();
    // Settles the earlier edits so that the counter read next covers the two calls below.
    s.flush();
    const int writes = s.writes();
    s.remove(p.id, "no-such-entry");
    s.setMix(p.id, "no-such-entry", {});
    EXPECT_EQ(s.list(p.id)->items.size(), 2);
    EXPECT_EQ(s.list(p.id)->updated, clock.at);
    s.flush();
    // Two edits in a row may be merged into one write, so the exact number is left open.
    EXPECT_GT(s.writes(), writes);

    // setItems stores the entries as given.
    const QList<StemPlaylistItem> given{{"U1", track("9"), {{"bass", at(0.8f)}}}};
    // Bass at the default stays in the mix here, where create, add and setMix would drop it, and
    // it is still there after reopening.
    s.setItems(p.id, given);
    EXPECT_EQ(s.list(p.id)->items, given);
    // An empty title is accepted as it is.
    s.rename(p.id, "");
    EXPECT_EQ(s.list(p.id)->title, "");
    EXPECT_EQ(open().list(p.id)->items, given);
}

// Calls with an unknown playlist id must not write or signal, with deletePlaylist as the exception
// that writes. The second half restores playlists from a backup.
TEST_F(StemPlaylistsStore, UnknownIdsAndRestore) {
    auto &s = open();
    const StemPlaylist a = s.create("A", {track("1")}, {});
    const StemPlaylist b = s.create("B", {track("2")}, {});
    const QByteArray bytes = onDisk();
    const int writes = s.writes();
    QSignalSpy changed(&s, &StemPlaylists::listsChanged);

    s.rename("unknown", "X");
    s.add("unknown", {track("3")}, {});
    s.setItems("unknown", {});
    s.setMix("unknown", a.items[0].uid, {});
    s.remove("unknown", a.items[0].uid);
    EXPECT_EQ(onDisk(), bytes);
    EXPECT_EQ(s.writes(), writes); // untouched
    EXPECT_EQ(changed.count(), 0);

    s.deletePlaylist("unknown");
    EXPECT_EQ(onDisk(), bytes);
    EXPECT_EQ(s.writes(), writes + 1); // rewritten, unchanged
    EXPECT_EQ(changed.count(), 0);

    // An empty backup restores nothing and causes no write.
    EXPECT_EQ(s.restore({}), 0);
    EXPECT_EQ(s.writes(), writes + 1);

    // Keeps the id of A, so restore replaces that playlist where it stands. The two copies of B
    // below get new ids and count as new.
    StemPlaylist changedA = a;
    changedA.title = "A from backup";
    changedA.artThumb = "thumb/7";
    StemPlaylist c = b;
    c.id = "C";
    StemPlaylist d = b;
    d.id = "D";
    d.created = d.updated = QDateTime(QDate(2020, 5, 5), QTime(1, 2, 3), Qt::UTC);
    // Moves the clock away from the stored dates, so a restore that stamped the current time would
    // show.
    clock.tick();
    // Three counts replaced and added playlists together. The list was B, A and becomes B, A from
    // backup, C, D: new ones go to the end in the given order, whereas create puts them first.
    EXPECT_EQ(s.restore({c, changedA, d}), 3);
    EXPECT_EQ(s.lists()[1], changedA); // in place, dates as given
    EXPECT_EQ(s.lists()[2], c);
    EXPECT_EQ(s.lists()[3], d);
    EXPECT_EQ(s.lists().size(), 4);
    EXPECT_EQ(open().lists()[3], d);

    // The same array again: saved, but nobody is told of a change.
    auto &again = *store;
    // A new reference and a new spy are needed, because open() destroyed the store that s and
    // changed were tied to.
    QSignalSpy quiet(&again, &StemPlaylists::listsChanged);
    // The result counts the playlists handed in, even when none of them differs from what is
    // stored.
    EXPECT_EQ(again.restore({d}), 1);
    EXPECT_EQ(quiet.count(), 0);

    // Copied by value, since deleting removes the list element the id comes from.
    const QString gone = again.lists()[0].id;
    again.deletePlaylist(gone);
    EXPECT_FALSE(again.list(gone));
    EXPECT_EQ(again.lists().size(), 3);
    EXPECT_EQ(open().lists().size(), 3);
}

// Decoding is all or nothing: one bad entry or playlist rejects the whole array. The bytes are
// then copied to a side file, the store starts empty, and one error line goes to the log.
TEST_F(StemPlaylistsStore, FileThatDoesNotDecodeIsKeptAside) {
    // Begins with its opening brace so that the null-cover row can skip it with good + 1 and put
    // its own key in front.
    const char *good = R"({"id":"P","title":"T","created":1.5,"updated":2,"items":[
        {"uid":"U","track":{"ratingKey":"1","title":"S","artist":"A","album":"B","durationMs":5},"mix":{}}]})";
    struct Case {
        const char *what;
        QByteArray json;
        int lists; // -1: undecodable
    } cases[] = {
        {"good, no cover", QByteArray("[") + good + "]", 1},
        {"null cover", QByteArray(R"([{"artThumb":null,)") + (good + 1) + "]", 1},
        {"empty array", "[]", 0},
        {"entry without mix", R"([{"id":"P","title":"T","created":1,"updated":2,"items":[{"uid":"U","track":{}}]}])",
         -1},
        {"entry whose track is a text",
         R"([{"id":"P","title":"T","created":1,"updated":2,"items":[{"uid":"U","track":"x","mix":{}}]}])", -1},
        {"playlist without created", R"([{"id":"P","title":"T","updated":2,"items":[]}])", -1},
        {"date as text", R"([{"id":"P","title":"T","created":"1","updated":2,"items":[]}])", -1},
        {"cover not a text", R"([{"id":"P","title":"T","created":1,"updated":2,"items":[],"artThumb":5}])", -1},
        {"a good one then a bad one", QByteArray("[") + good + R"(,{"id":"Q"}])", -1},
        {"an object", "{}", -1},
        {"not JSON", "[{", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Closes the store of the previous row before its files are removed and replaced; a late
        // save would overwrite the new content.
        store.reset();
        for (const QString &name : asides())
            QFile::remove(dir.filePath(name));
        writeAll(path(), c.json);
        QFile log(Log::shared().path());
        // The log is shared by the whole process, so its present length is kept and just the part
        // added after it is read.
        const qint64 before = log.exists() ? log.size() : 0;

        auto &s = open();
        if (c.lists >= 0) {
            EXPECT_EQ(s.lists().size(), c.lists);
            EXPECT_TRUE(asides().isEmpty());
            if (c.lists) {
                EXPECT_FALSE(s.lists()[0].artThumb);
            }
            continue;
        }
        EXPECT_TRUE(s.lists().isEmpty());
        ASSERT_EQ(asides().size(), 1);
        // The name ends in eight and six digits, as in bad-20260101-000000.
        EXPECT_TRUE(QRegularExpression(R"(^stem-playlists\.json\.bad-\d{8}-\d{6}$)").match(asides()[0]).hasMatch());
        EXPECT_EQ(readAll(dir.filePath(asides()[0])), c.json);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        log.seek(before);
        const QString added = QString::fromUtf8(log.readAll());
        EXPECT_EQ(added.count(QRegularExpression(R"( E \[stemplaylists\] stem-playlists\.json does not decode)")), 1)
            << added.toStdString();

        // Another launch on the same bytes makes no second copy; the next save replaces the file.
        open().create("New", {}, {});
        // The undecodable bytes were met a second time by this launch, and the existing copy was
        // recognised.
        EXPECT_EQ(asides().size(), 1);
        // The save holds "New" alone: nothing from the rejected file is carried over, and its copy
        // stays untouched.
        EXPECT_EQ(fileArray().size(), 1);
        EXPECT_EQ(readAll(dir.filePath(asides()[0])), c.json);
    }
}

// Makes 600 edits without waiting for the disk. Saves may be merged, but the last one written must
// hold the final state.
TEST_F(StemPlaylistsStore, RapidEditsEndWithTheLatestSnapshot) {
    auto &s = open();
    const StemPlaylist p = s.create("0", {track("1")}, {});
    for (int i = 1; i <= 300; ++i) {
        clock.tick(1);
        s.rename(p.id, QString::number(i));
        s.setMix(p.id, p.items[0].uid, {{"vocals", at(float(i) / 1000.f)}});
    }
    s.flush();
    // Compared byte for byte with a fresh encoding of the lists in memory, so an older snapshot
    // landing last would be noticed.
    EXPECT_EQ(readAll(path()), strictjson::encodeList(s.lists()));
    // One create and 300 rounds of two edits give at most 601 writes.
    EXPECT_LE(s.writes(), 601);
    EXPECT_EQ(open().lists()[0].title, "300");
}
