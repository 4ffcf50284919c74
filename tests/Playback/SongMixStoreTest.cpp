// The saved song mixes on their own: what they keep, what "song-mixes.json" then holds, and a file that
// does not read.
#include "Playback/SongMixStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct SongMixStoreFixture : ::testing::Test {
    QString path() const { return tmp.filePath("song-mixes.json"); }
    void write(const QByteArray &bytes) {
        QFile f(path());
        // A failed assertion leaves only this helper, not the test that called it, though the test
        // is still marked as failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The part of the name after "bad-" varies, so copies are found by pattern.
    QStringList asides() const { return QDir(tmp.path()).entryList({"song-mixes.json.bad-*"}, QDir::Files); }

    QTemporaryDir tmp;
    const Mix quiet{{"vocals", {0.2f, false, false}}};
    const Mix drums{{"drums", {0.8f, false, true}}, {"bass", {0.5f, true, false}}};
};

} // namespace

TEST_F(SongMixStoreFixture, ChangesAreWrittenAndReadBack) {
    {
        SongMixStore store(path());
        EXPECT_TRUE(store.all().isEmpty());
        EXPECT_TRUE(store.set("1", quiet));
        EXPECT_TRUE(store.set("2", drums));
        EXPECT_TRUE(store.set("1", std::nullopt));
        EXPECT_FALSE(store.set("9", std::nullopt)); // nothing to remove: no change, no write
        // The revision counts changes, not calls: two mixes set and one removed make 3, and the
        // removal that found nothing adds none.
        EXPECT_EQ(store.revision(), 3);
        store.waitForWrites();
        // Several changes may share one write, so only a lower bound holds here.
        EXPECT_GE(store.writes(), 1);
        EXPECT_FALSE(store.contains("1"));
        EXPECT_EQ(store.find("2"), drums);
        EXPECT_EQ(store.find("1"), std::nullopt);
    }
    SongMixStore again(path());
    EXPECT_EQ(again.all(), (QHash<QString, Mix>{{"2", drums}}));
    // The revision is not saved. A store that has just read its file counts from 0 again.
    EXPECT_EQ(again.revision(), 0);
    EXPECT_TRUE(asides().isEmpty());
}

// A merge counts as one change however many mixes it brings, and an empty one as none. Here song 1
// goes from quiet to drums and song 3 is added, yet the revision rises only from 1 to 2.
TEST_F(SongMixStoreFixture, MergeTakesEveryMixOverTheKeptOnes) {
    SongMixStore store(path());
    ASSERT_TRUE(store.set("1", quiet));
    EXPECT_FALSE(store.merge({}));
    EXPECT_EQ(store.revision(), 1);
    EXPECT_TRUE(store.merge({{"1", drums}, {"3", quiet}}));
    EXPECT_EQ(store.revision(), 2);
    store.waitForWrites();
    EXPECT_EQ(SongMixStore(path()).all(), (QHash<QString, Mix>{{"1", drums}, {"3", quiet}}));
}

// Rows: files that do not read start empty, kept aside until the next write replaces them.
TEST_F(SongMixStoreFixture, UnreadableFileStartsEmptyAndIsKeptAside) {
    const QByteArray files[] = {
        "not json", "[]",
        R"({"1": {"vocals": {"level": 0.2}}, "2": [1]})", // one song that does not read spoils the file
    };
    for (const QByteArray &file : files) {
        SCOPED_TRACE(file.toStdString());
        // Copies from the row before are removed, so the count of one below belongs to this file
        // alone.
        for (const QString &aside : asides())
            QFile::remove(tmp.filePath(aside));
        write(file);
        SongMixStore store(path());
        EXPECT_TRUE(store.all().isEmpty());
        // Reading copies the bad file and does not move it: the original stays in place, byte for
        // byte, beside its copy.
        EXPECT_EQ(bytes(), file);
        ASSERT_EQ(asides().size(), 1);
        QFile aside(tmp.filePath(asides().first()));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), file);
    }
}

TEST_F(SongMixStoreFixture, MissingFileStartsEmptyWithoutAnAside) {
    SongMixStore store(path());
    EXPECT_TRUE(store.all().isEmpty());
    // Opening a store writes nothing by itself, so no file appears until something changes.
    EXPECT_EQ(store.writes(), 0);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(asides().isEmpty());
}
