// The stem playlists' order: each option in both directions, ties, numbers in titles, the empty store
// and the shuffle that stays put while playlists come and go.
#include "UI/Playlists/StemPlaylistOrder.h"
#include "UI/Components/lists/SortOption.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

StemPlaylist list(const QString &id, const QString &title, int created, int updated, QList<qint64> durations) {
    StemPlaylist l;
    l.id = id;
    l.title = title;
    l.created = kT0.addSecs(created);
    l.updated = kT0.addSecs(updated);
    for (const qint64 ms : durations) {
        StemPlaylistItem i;
        i.track.ratingKey = id + QString::number(l.items.size());
        i.track.durationMs = ms;
        l.items << i;
    }
    return l;
}

QString ids(const QList<StemPlaylist> &lists) {
    QString out;
    for (const StemPlaylist &l : lists)
        out += l.id;
    return out;
}

SortOption option(const QString &key) {
    for (const SortOption &o : SortOption::table(QStringLiteral("stemPlaylists")))
        if (o.key == key)
            return o;
    ADD_FAILURE() << "no option " << key.toStdString();
    return {};
}

TEST(StemPlaylistOrder, EachKeyBothWays) {
    // Store order a..e (newest created first, as the store keeps it).
    const QList<StemPlaylist> store{
        list("a", "mix 10", 50, 60, {1000, 1000}),
        list("b", "Mix 2", 40, 90, {5000}),
        list("c", "alpha", 30, 10, {}),
        list("d", "Beta", 20, 60, {1000, 1000}),
        list("e", "beta", 10, 70, {500, 500, 500}),
    };
    struct Case {
        const char *key;
        bool reversed;
        const char *want;
    };
    const Case cases[] = {
        {"title", false, "cdeba"}, // case ignored, "Mix 2" before "mix 10", equal titles in store order
        {"title", true, "abedc"},    {"created", false, "abcde"},  // newest first
        {"created", true, "edcba"},  {"updated", false, "bedac"},  // a and d tie: reversed store order
        {"updated", true, "cadeb"},  {"count", false, "edabc"},    // a and d tie at 2
        {"count", true, "cbade"},    {"duration", false, "bdaec"}, // a and d tie at 2000 ms
        {"duration", true, "ceadb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.reversed ? " reversed" : ""));
        EXPECT_EQ(ids(StemPlaylistOrder::sorted(store, option(QString::fromLatin1(c.key)), c.reversed, 0)),
                  QString::fromLatin1(c.want));
    }
}

TEST(StemPlaylistOrder, EmptyStore) {
    for (const SortOption &o : SortOption::table(QStringLiteral("stemPlaylists")))
        for (const bool rev : {false, true})
            EXPECT_TRUE(StemPlaylistOrder::sorted({}, o, rev, 3).isEmpty()) << o.key.toStdString();
}

TEST(StemPlaylistOrder, RandomIsStableForOneSeed) {
    QList<StemPlaylist> store;
    for (int i = 0; i < 12; ++i)
        store << list(QStringLiteral("ID-%1").arg(i), QStringLiteral("L%1").arg(i), i, i, {});
    const SortOption random = option(QStringLiteral("random"));
    const QString first = ids(StemPlaylistOrder::sorted(store, random, false, 7));
    // The flip is not consulted, and the same seed gives the same order.
    EXPECT_EQ(ids(StemPlaylistOrder::sorted(store, random, true, 7)), first);
    // The hash is FNV-1a over the id and the seed: fixed across runs.
    EXPECT_EQ(StemPlaylistOrder::hash("a"), qint64(0xaf63dc4c8601ec8cULL));
    // Each further seed shuffles anew (plain FNV-1a gave seeds 0 to 9 one order).
    QSet<QString> orders;
    for (qint64 seed = 0; seed < 10; ++seed)
        orders.insert(ids(StemPlaylistOrder::sorted(store, random, false, seed)));
    EXPECT_GE(orders.size(), 9);

    // Removing one and adding one keeps the others' relative order.
    QList<StemPlaylist> changed = store;
    changed.removeAt(4);
    changed.prepend(list(QStringLiteral("NEW"), QStringLiteral("New"), 99, 99, {}));
    QStringList before, after;
    for (const StemPlaylist &l : StemPlaylistOrder::sorted(store, random, false, 7))
        if (l.id != u"ID-4")
            before << l.id;
    for (const StemPlaylist &l : StemPlaylistOrder::sorted(changed, random, false, 7))
        if (l.id != u"NEW")
            after << l.id;
    EXPECT_EQ(after, before);
}

} // namespace
