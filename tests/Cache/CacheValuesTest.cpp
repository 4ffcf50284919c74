/*
 * Pins down the small value types behind the cache: the block set and its base64 text, the JSON
 * metadata record, and the wording of HTTP errors. The tests are tables of inputs and exact
 * results, since text written by one run must be readable by the next.
 */
#include "Cache/Bits.h"
#include "Cache/CacheMeta.h"
#include "Cache/MediaError.h"

#include <gtest/gtest.h>

namespace {
Bits of(std::initializer_list<qint64> blocks) {
    Bits b;
    for (qint64 i : blocks)
        b.set(i);
    return b;
}
} // namespace

TEST(Bits, Base64Forms) {
    // Length follows the highest block: block 63 fits in eight bytes and needs one padding sign,
    // while block 64 needs a ninth byte, which makes twelve characters without padding.
    struct Case {
        Bits bits;
        const char *text;
    } cases[] = {
        {of({}), ""},
        {of({0, 1, 8}), "AwE="},
        {of({63}), "AAAAAAAAAIA="},
        {of({64}), "AAAAAAAAAAAB"},
        {of({0, 1, 2, 3, 4, 5, 6, 7}), "/w=="},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.bits.base64(), QString::fromLatin1(c.text));
        const Bits back = Bits::fromBase64(QString::fromLatin1(c.text));
        EXPECT_EQ(back.count(), c.bits.count()) << c.text;
        EXPECT_EQ(back.base64(), c.bits.base64());
    }
    Bits cleared = of({3});
    cleared.clear(3);
    EXPECT_EQ(cleared.base64(), ""); // all-zero words drop out
}

TEST(Bits, UndecodableTextIsEmpty) {
    // A character outside the alphabet, missing padding, and padding in the middle. Each must give
    // an empty set, not the part that could be read.
    for (const char *t : {"!!!", "AwE", "A=wE"}) {
        const Bits b = Bits::fromBase64(QString::fromLatin1(t));
        EXPECT_EQ(b.count(), 0) << t;
        EXPECT_TRUE(b.words().empty()) << t;
    }
}

TEST(Bits, SetClearTruncateNextClear) {
    Bits b = of({0, 1, 2, 5, 64, 70});
    EXPECT_EQ(b.count(), 6);
    b.set(5);
    EXPECT_EQ(b.count(), 6);
    // Clearing a block beyond the stored words, or one that was never set, changes nothing.
    b.clear(200);
    b.clear(4);
    EXPECT_EQ(b.count(), 6);
    // A negative start counts as 0; blocks 0, 1 and 2 are set, so 3 is the first gap.
    EXPECT_EQ(b.nextClear(-3), 3);
    EXPECT_EQ(b.nextClear(5), 6);
    EXPECT_EQ(b.nextClear(64), 65);
    // Past the stored words every block is clear, so the start itself is the answer.
    EXPECT_EQ(b.nextClear(500), 500);
    // The argument is a block count: 0 to 64 stay and 70 goes, leaving five. Block 64 still needs
    // the second 64-bit word.
    b.truncate(65);
    EXPECT_EQ(b.count(), 5);
    EXPECT_FALSE(b.has(70));
    EXPECT_EQ(b.words().size(), 2u);
    b.truncate(0);
    EXPECT_EQ(b.count(), 0);
    Bits full;
    for (int i = 0; i < 128; ++i)
        full.set(i);
    // With no gap in either word, the answer is the first block after them.
    EXPECT_EQ(full.nextClear(0), 128);
}

TEST(CacheMeta, RequiresAllFourKeys) {
    const CacheMeta m{3000000, QStringLiteral("AwE="), true, 1700000000000};
    const auto back = CacheMeta::decode(m.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->length, 3000000);
    EXPECT_EQ(back->bits, "AwE=");
    EXPECT_TRUE(back->pinned);
    EXPECT_EQ(back->access, 1700000000000);
    EXPECT_FALSE(m.encode().contains('\n'));
    // In order: access missing, pinned missing, a length given as text, a fractional length, an
    // array, and no JSON at all.
    for (const char *bad : {R"({"length":1,"bits":"","pinned":false})", R"({"length":1,"bits":"","access":1})",
                            R"({"length":"1","bits":"","pinned":false,"access":1})",
                            R"({"length":1.5,"bits":"","pinned":false,"access":1})", "[]", "not json"})
        EXPECT_FALSE(CacheMeta::decode(bad)) << bad;
}

TEST(MediaErrorText, NamesHostPortAndPathOnly) {
    struct Case {
        // The path is shown percent-decoded, a port appears only if the address has one, and "?"
        // stands in for a missing host. Dropping the query keeps tokens and keys out of messages.
        const char *url, *text;
    } cases[] = {
        {"http://plex.local:32400/library/parts/1/file.flac?X-Plex-Token=abc",
         "HTTP 404 fetching media from plex.local:32400/library/parts/1/file.flac"},
        {"https://media.example/a%20b.flac?api_key=k", "HTTP 404 fetching media from media.example/a b.flac"},
        {"http://h:1/Music/01%20Song%20%231.flac", "HTTP 404 fetching media from h:1/Music/01 Song #1.flac"},
        {"file.flac", "HTTP 404 fetching media from ?file.flac"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MediaError::httpStatus(404, QUrl(QString::fromLatin1(c.url))).message(), QString::fromLatin1(c.text));
}
