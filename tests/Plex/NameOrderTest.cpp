// The name order of joined lists: localized, case-insensitive, digit runs by value, stable, and the same
// whether its keys were made on one thread or on many.
#include "Plex/NameOrder.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

TEST(NameOrder, CaseDigitsAndStability) {
    struct Case {
        QStringList in;
        bool descending;
        QStringList out;
    };
    const Case cases[] = {
        {{"b", "A", "c"}, false, {"A", "b", "c"}},
        {{"Track 10", "Track 9", "Track 1"}, false, {"Track 1", "Track 9", "Track 10"}},
        {{"x", "X", "a"}, false, {"a", "x", "X"}}, // equal names keep their joined order
        {{"x", "X", "a"}, true, {"X", "x", "a"}},  // descending is the exact reverse
        {{}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.join(',').toStdString());
        EXPECT_EQ(NameOrder::sorted(c.in, c.descending, [](const QString &s) { return s; }), c.out);
    }
}

TEST(NameOrder, ALongListOrdersAsAShortOneWould) {
    const qsizetype n = NameOrder::parallelFrom * 3 + 7;
    QStringList names;
    QRandomGenerator random(7);
    for (qsizetype i = 0; i < n; ++i)
        names << QStringLiteral("Song %1 %2").arg(random.bounded(500)).arg(QChar(u'a' + random.bounded(26)));
    const std::vector<QCollatorSortKey> keys = NameOrder::sortKeys(names);
    ASSERT_EQ(keys.size(), size_t(n));
    const QCollator one = NameOrder::collator();
    for (qsizetype i = 0; i < n; i += 97)
        EXPECT_EQ(keys[size_t(i)].compare(one.sortKey(names.at(i))), 0) << names.at(i).toStdString();
    const QStringList sorted = NameOrder::sorted(names, false, [](const QString &s) { return s; });
    ASSERT_EQ(sorted.size(), n);
    for (qsizetype i = 1; i < n; ++i)
        ASSERT_LE(one.compare(sorted.at(i - 1), sorted.at(i)), 0) << i;
}
