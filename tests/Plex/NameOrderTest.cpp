// The name order of joined lists: localized, case-insensitive, digit runs by value, stable, and the same
// whether its keys were made on one thread or on many.
#include "Plex/NameOrder.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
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
    const NameOrder::SortKeys keys(names);
    ASSERT_EQ(keys.size(), n);
    const QCollator one = NameOrder::collator();
    for (qsizetype i = 0; i < n; i += 97) {
        // The key made in a piece of the long list is the key the name has alone.
        const NameOrder::SortKeys alone(QStringList{names.at(i)});
        EXPECT_EQ(keys.key(i), alone.key(0)) << names.at(i).toStdString();
    }
    const QStringList sorted = NameOrder::sorted(names, false, [](const QString &s) { return s; });
    ASSERT_EQ(sorted.size(), n);
    for (qsizetype i = 1; i < n; ++i)
        ASSERT_LE(one.compare(sorted.at(i - 1), sorted.at(i)), 0) << i;
}

// The keys are compared as bytes: their order is the collator's, name pair by name pair, for accents,
// case, digit runs, punctuation and names that are prefixes of others.
TEST(NameOrder, KeysCompareAsTheCollatorDoes) {
    const QStringList names{"",
                            "a",
                            "A",
                            "ab",
                            "Ab",
                            "abc",
                            "\u00e9cole",
                            "ecole",
                            "Ecole",
                            "\u00c9cole",
                            "e\u0301cole",
                            "zebra",
                            "Zebra",
                            "track 2",
                            "Track 10",
                            "Track 9",
                            "track 09",
                            "The Band",
                            "the band!",
                            "band",
                            "\u00c5ngstr\u00f6m",
                            "angstrom",
                            "stra\u00dfe",
                            "strasse",
                            "a very long title that runs on past eight bytes 1",
                            "a very long title that runs on past eight bytes 2",
                            "\u65e5\u672c",
                            "-",
                            "1",
                            "01"};
    const NameOrder::SortKeys keys(names);
    const QCollator one = NameOrder::collator();
    const auto sign = [](int x) { return (x > 0) - (x < 0); };
    for (qsizetype i = 0; i < names.size(); ++i)
        for (qsizetype j = 0; j < names.size(); ++j) {
            if (names.at(i).isEmpty() || names.at(j).isEmpty())
                continue; // the collator puts an empty name first without collating it; see below
            const QByteArrayView x = keys.key(i), y = keys.key(j);
            const int common = std::memcmp(x.data(), y.data(), size_t(std::min(x.size(), y.size())));
            const int bytes = common != 0 ? sign(common) : sign(int(x.size() - y.size()));
            EXPECT_EQ(bytes, sign(one.compare(names.at(i), names.at(j))))
                << names.at(i).toStdString() << " | " << names.at(j).toStdString();
        }
    const QStringList sorted = NameOrder::sorted(names, false, [](const QString &s) { return s; });
    EXPECT_TRUE(sorted.first().isEmpty());
    for (qsizetype i = 1; i < sorted.size(); ++i)
        EXPECT_LE(one.compare(sorted.at(i - 1), sorted.at(i)), 0) << i;
}
