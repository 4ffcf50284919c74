/*
 * Checks the string rules for car ids and car lists by calling them on plain values, with no
 * player or library set up. The id half takes ids apart into picks and pairs, then writes ids and
 * reads them back. The list half goes from a single name to its index letter, from free text to a
 * normal form, and finally to whole lists grouped by those letters. Most cases sit in tables, and
 * the trace names the failing row, since one loop checks them in turn.
 */
#include "System/CarTree.h"
#include "System/CarIds.h"

#include <gtest/gtest.h>

using CarIds::Pick;

TEST(CarIds, PickTable) {
    struct Row {
        const char *id;
        std::optional<Pick> expected;
    };
    // The first two bars divide an id; later bars belong to the last part. So
    // "play|s1~42|search:a|b" gives the key "s1~42" and the context "search:a|b". Note the order:
    // Pick::song takes the context first, the id has the key first. A missing or empty part and a
    // verb in another case give nullopt.
    const Row rows[] = {
        {"play|123|album:9", Pick::song("album:9", "123")},
        {"play|s1~42|search:a|b", Pick::song("search:a|b", "s1~42")},
        {"shuffle|tab:downloads", Pick::shuffle("tab:downloads")},
        {"shuffle|search:x|y", Pick::shuffle("search:x|y")},
        {"play|", std::nullopt},
        {"play|123", std::nullopt},
        {"play||album:9", std::nullopt},
        {"play|123|", std::nullopt},
        {"shuffle|", std::nullopt},
        {"Shuffle|album:9", std::nullopt},
        {"PLAY|1|album:9", std::nullopt},
        {"album:9", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CarIds::parsePick(QString::fromUtf8(row.id)), row.expected);
    }
    // What the library writes reads back the same.
    EXPECT_EQ(CarIds::parsePick(CarIds::play("k1", "search:a|b")), Pick::song("search:a|b", "k1"));
    // A shuffle id carries no key, so the whole text after its first bar must come back as the
    // context.
    EXPECT_EQ(CarIds::parsePick(CarIds::shuffle("artist:s~7")), Pick::shuffle("artist:s~7"));
}

TEST(CarIds, SplitTable) {
    // The first colon divides, so "album:s1:7" keeps "s1:7" whole. The part after it may be empty,
    // the part before it may not.
    EXPECT_EQ(CarIds::split("album:s1:7"), (std::pair<QString, QString>{"album", "s1:7"}));
    EXPECT_EQ(CarIds::split("dl:"), (std::pair<QString, QString>{"dl", ""}));
    EXPECT_EQ(CarIds::split(":1"), std::nullopt);
    EXPECT_EQ(CarIds::split("album"), std::nullopt);
}

TEST(CarTree, LetterTable) {
    struct Row {
        const char *name;
        const char *letter;
    };
    // Leading blanks and punctuation are skipped, accents are dropped, and what is left must be a
    // plain A to Z: "...And Kindness" goes under A, "Éclair" under E. The article stays, so "The
    // Lanterns" is under T. Digits, other scripts, full-width letters and names without a letter
    // share "#".
    const Row rows[] = {
        {"", "#"},           {"   ", "#"},         {"2Pac", "#"},
        {"¡!", "#"},         {"Ωmega", "#"},       {"ßeta", "#"}, // upper case is two letters
        {"  ärger", "A"},    {"\tÄrger", "A"},     {"...And Kindness", "A"},
        {"(Untitled)", "U"}, {"Éclair", "E"},      {"The Lanterns", "T"},
        {"zebra", "Z"},      {"Ｆull width", "#"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CarTree::letterOf(QString::fromUtf8(row.name)), QString::fromUtf8(row.letter));
    }
}

TEST(CarTree, NormTable) {
    struct Row {
        const char *text;
        const char *norm;
    };
    // Punctuation vanishes without leaving a gap, so "AC/DC" becomes "acdc". A run of spaces
    // shrinks to one, but a tab is dropped and joins its neighbours: "the\tBEATLES" gives
    // "thebeatles".
    const Row rows[] = {
        {"  Héllo,   World! ", "hello world"},
        {"!!!", ""},
        {"AC/DC", "acdc"},
        {"Guns N' Roses", "guns n roses"},
        {"the\tBEATLES", "thebeatles"},
        {"The  Beatles", "the beatles"},
        {"Motörhead 1", "motorhead 1"},
        {"", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CarTree::norm(QString::fromUtf8(row.text)), QString::fromUtf8(row.norm));
    }
}

TEST(CarTree, BucketsInLetterOrderHashFirst) {
    // The input is out of letter order on purpose. Groups come out sorted, yet inside a group the
    // names keep their input order: "beta" stays before "Bravo".
    const QStringList names{"beta", "2nd", "Alpha", "äpfel", "Bravo", "Ωmega", "alpha"};
    const auto groups = CarTree::buckets(names, [](const QString &n) { return n; });
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].first, "#");
    EXPECT_EQ(groups[0].second, (QStringList{"2nd", "Ωmega"}));
    EXPECT_EQ(groups[1].first, "A");
    EXPECT_EQ(groups[1].second, (QStringList{"Alpha", "äpfel", "alpha"}));
    EXPECT_EQ(groups[2].first, "B");
    EXPECT_EQ(groups[2].second, (QStringList{"beta", "Bravo"}));

    const auto digits = CarTree::buckets(QStringList{"1", "99 Luftballons"}, [](const QString &n) { return n; });
    ASSERT_EQ(digits.size(), 1);
    EXPECT_EQ(digits[0].first, "#");
    // An empty list gives no groups, not an empty "#" group.
    EXPECT_TRUE(CarTree::buckets(QStringList{}, [](const QString &n) { return n; }).isEmpty());
}
