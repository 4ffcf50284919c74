#include "App/LibraryFactsAdapter.h"
#include "Cache/DownloadsFixture.h"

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
    ASSERT_TRUE(settle(noPart.ratingKey));
    EXPECT_TRUE(facts.downloaded(withStems.ratingKey));
    EXPECT_FALSE(facts.downloaded(noPart.ratingKey)); // failed: a record, not done
    EXPECT_FALSE(facts.progress(withStems.ratingKey).has_value());

    QSet<QString> keys;
    for (const QList<QVariant> &args : changed)
        keys.insert(args.at(0).toString());
    EXPECT_EQ(keys, (QSet<QString>{withStems.ratingKey, noPart.ratingKey}));
    EXPECT_FALSE(keys.contains(other.ratingKey));

    changed.clear();
    m.remove({withStems});
    ASSERT_TRUE(testutil::spinUntil([&] { return !facts.downloaded(withStems.ratingKey); }));
    ASSERT_GE(changed.count(), 1);
    for (const QList<QVariant> &args : changed)
        EXPECT_EQ(args.at(0).toString(), withStems.ratingKey);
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
}
