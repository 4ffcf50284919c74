#include "App/LibraryFactsAdapter.h"
#include "Downloads/DownloadsFixture.h"
#include "Stems/StemCoverage.h"

#include <QSignalSpy>

using LibraryFactsAdapterTest = DownloadsFixture;

// Real downloads from the fake servers: every change reaches the screens as a signal for its song only,
// and the done mark appears once the download finished.
TEST_F(LibraryFactsAdapterTest, DownloadsBecomeOneSignalPerSong) {
    stemSong(1, {90000, 40000});
    const Track withStems = stemTrack(1), noPart = plain(8), other = plain(9);
    Downloads &m = make();
    LibraryFactsAdapter facts(stems.get(), &m);
    QSignalSpy changed(&facts, &LibraryFacts::downloadChanged);
    EXPECT_FALSE(facts.stemIndexEmpty());
    EXPECT_TRUE(facts.hasStems(withStems));
    EXPECT_FALSE(facts.hasStems(noPart));

    m.download({withStems, noPart});
    EXPECT_TRUE(facts.progress(withStems.ratingKey).has_value());
    ASSERT_TRUE(settle(withStems.ratingKey));
    // settle() also holds before the record exists; the failed song must have been tried
    ASSERT_TRUE(testutil::spinUntil([&] { return rec(noPart.ratingKey).failed(); }));
    ASSERT_TRUE(settle(noPart.ratingKey));
    EXPECT_TRUE(facts.downloaded(withStems.ratingKey));
    EXPECT_FALSE(facts.downloaded(noPart.ratingKey)); // failed: a record, not done
    EXPECT_FALSE(facts.progress(withStems.ratingKey).has_value());

    QSet<QString> keys;
    for (const QList<QVariant> &args : changed)
        keys.insert(args.at(0).toString());
    // The failed song's signal is owed only if its progress was published before the worker failed it
    // (a row then showed a ring); failed at once, nothing a row shows changed.
    EXPECT_TRUE(keys.contains(withStems.ratingKey));
    EXPECT_TRUE((keys - QSet<QString>{withStems.ratingKey, noPart.ratingKey}).isEmpty())
        << keys.values().join(',').toStdString();
    EXPECT_FALSE(keys.contains(other.ratingKey));

    changed.clear();
    m.remove({withStems});
    ASSERT_TRUE(testutil::spinUntil([&] { return !facts.downloaded(withStems.ratingKey); }));
    ASSERT_GE(changed.count(), 1);
    for (const QList<QVariant> &args : changed)
        EXPECT_EQ(args.at(0).toString(), withStems.ratingKey);
}

// The coverage reaches the rows once the coverage service has listed the library and counted it.
TEST_F(LibraryFactsAdapterTest, CoverageFollowsTheService) {
    stemSong(1, {1000});
    make();
    StemCoverage coverage(plex.get(), stems.get(), settings.get(), appDir());
    LibraryFactsAdapter facts(stems.get(), nullptr, &coverage);
    QSignalSpy changed(&facts, &LibraryFacts::coverageChanged);
    EXPECT_FALSE(facts.coverageReady());
    ASSERT_TRUE(testutil::spinUntil([&] { return facts.coverageReady(); }));
    EXPECT_GE(changed.count(), 1);
    const QStringList albums = fakePlex->albumKeys(QStringLiteral("1"));
    ASSERT_EQ(albums.size(), 2);
    for (const QString &album : albums)
        EXPECT_EQ(facts.albumCoverage(QStringLiteral("s1~") + album), (Coverage{3, 0}));
    EXPECT_EQ(facts.artistCoverage(QStringLiteral("s1~") + fakePlex->artistKeys(QStringLiteral("1")).front()),
              (Coverage{6, 0}));
    EXPECT_FALSE(facts.albumCoverage(albums.front()).has_value()); // keys carry their server
}

TEST(LibraryFactsAdapter, WithoutServicesKnowsNothing) {
    LibraryFactsAdapter facts(nullptr, nullptr);
    Track t;
    t.ratingKey = QStringLiteral("k");
    t.partFile = QStringLiteral("/m/k.flac");
    EXPECT_TRUE(facts.stemIndexEmpty());
    EXPECT_FALSE(facts.hasStems(t));
    EXPECT_FALSE(facts.stemState(t).has_value());
    EXPECT_FALSE(facts.progress(t.ratingKey).has_value());
    EXPECT_FALSE(facts.downloaded(t.ratingKey));
    EXPECT_FALSE(facts.coverageReady());
    EXPECT_FALSE(facts.albumCoverage(QStringLiteral("a")).has_value());
}

// The menus' download calls reach the real store: a group is stored and listed, a song downloaded on its
// own is a loose record until removed, and removing the group removes it.
TEST_F(LibraryFactsAdapterTest, MenusReachTheDownloads) {
    stemSong(1, {1000});
    stemSong(2, {1000});
    Downloads &m = make();
    LibraryFactsAdapter facts(stems.get(), &m);
    const DownloadGroup group{DownloadGroup::Kind::album,
                              QStringLiteral("s1~77"),
                              QStringLiteral("T"),
                              QStringLiteral("A"),
                              std::nullopt,
                              {},
                              1234};
    EXPECT_FALSE(facts.downloadGroup(group.id()).has_value());
    int groupChanges = 0;
    QObject::connect(&facts, &LibraryFacts::groupsChanged, [&] { ++groupChanges; });
    facts.download(group, {stemTrack(1)});
    ASSERT_TRUE(facts.downloadGroup(group.id()).has_value());
    EXPECT_EQ(groupChanges, 1);
    EXPECT_EQ(facts.downloadGroup(group.id())->trackKeys, QStringList{stemTrack(1).ratingKey});
    EXPECT_TRUE(facts.looseRecords().isEmpty());

    m.download({stemTrack(2)});
    ASSERT_EQ(facts.looseRecords().size(), 1);
    EXPECT_EQ(facts.looseRecords().front().track.ratingKey, stemTrack(2).ratingKey);
    facts.remove({stemTrack(2)});
    EXPECT_TRUE(facts.looseRecords().isEmpty());

    facts.removeGroup(group.id());
    EXPECT_FALSE(facts.downloadGroup(group.id()).has_value());
    EXPECT_EQ(groupChanges, 2);
    ASSERT_TRUE(settle(stemTrack(1).ratingKey));
    ASSERT_TRUE(settle(stemTrack(2).ratingKey));
}
