/*
 * Checks how a base address and a path become one URL. A key has to pass through segment() before
 * it goes into a path. joined() gives an empty result for what it refuses, so callers must test it
 * before use.
 */
#include "Plex/ServerAddress.h"

#include <gtest/gtest.h>

TEST(ServerAddress, JoinsWithOneSlash) {
    // Slashes are cut at both ends only; those after the scheme stay.
    EXPECT_EQ(ServerAddress::trimmed("//http://h:1///"), "http://h:1");
    EXPECT_EQ(ServerAddress::joined("http://10.0.0.2:8096/", "/Items")->toString(), "http://10.0.0.2:8096/Items");
    EXPECT_EQ(ServerAddress::joined("http://h/jf///", "/Items")->toString(), "http://h/jf/Items");
}

TEST(ServerAddress, KeysStayOneSegmentAndNeverMoveTheHost) {
    struct Case {
        const char *key;
        const char *path;
    };
    const Case cases[] = {
        {"abc", "/Items/abc"},
        {"../../x", "/Items/..%2F..%2Fx"},
        {"a?b#c", "/Items/a%3Fb%23c"},
        {"@evil.example", "/Items/%40evil.example"},
        {"//evil.example/x", "/Items/%2F%2Fevil.example%2Fx"},
        {"a b+c", "/Items/a%20b%2Bc"},
    };
    for (const Case &c : cases) {
        const auto u = ServerAddress::joined("http://127.0.0.1:8096", "/Items/" + ServerAddress::segment(c.key));
        ASSERT_TRUE(u) << c.key;
        EXPECT_EQ(u->host(), "127.0.0.1") << c.key;
        EXPECT_EQ(u->port(), 8096) << c.key;
        // A decoded path would show %2F as a plain slash and hide a split key.
        EXPECT_EQ(u->path(QUrl::FullyEncoded), c.path) << c.key;
    }
    // A path that is not built from segments may not leave the origin either.
    EXPECT_FALSE(ServerAddress::joined("http://127.0.0.1:8096", "@evil.example/x"));
    // Glued to a base without a port, this would read as port 99.
    EXPECT_FALSE(ServerAddress::joined("http://127.0.0.1", ":99/x"));
}

TEST(ServerAddress, RefusesUnusableBases) {
    for (const char *base : {"", "not an address", "ftp://h/x", "file:///etc", "http://", "h:8096"})
        EXPECT_FALSE(ServerAddress::joined(base, "/Items")) << base;
}
