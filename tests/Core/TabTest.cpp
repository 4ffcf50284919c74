/*
 * Pins the text form of a tab layout: how encode() joins tabs with commas, and how layout() turns
 * any stored text into a usable list.
 */
#include "Core/Tab.h"

#include <gtest/gtest.h>

TEST(Tab, EncodeJoinsRawValues) {
    EXPECT_EQ(Tab::encode({}), "");
    EXPECT_EQ(Tab::encode({Tab::Songs, Tab::Genres}), "Songs,Genres");
    EXPECT_EQ(Tab::encode(Tab::defaultLayout()), "Library,Playlists,Search,Downloads,Settings");
}

TEST(Tab, LayoutReadsStoredTextLeniently) {
    struct Case {
        const char *text;
        const char *layout;
    };
    // Unknown names, empty parts and repeats are dropped, and "library" in lower case is unknown.
    // Settings is added if absent and the result stops at five tabs: in
    // "Songs,Albums,Artists,Genres,Search" Search gives way to Settings, while a Settings already
    // second keeps its place.
    const Case cases[] = {
        {"", "Library,Playlists,Search,Downloads,Settings"},
        {",,", "Library,Playlists,Search,Downloads,Settings"},
        {"Nope,library", "Library,Playlists,Search,Downloads,Settings"},
        {"Songs,Settings", "Songs,Settings"},
        {"Songs,,Songs,Albums", "Songs,Albums,Settings"},
        {"Settings,Songs", "Settings,Songs"},
        {"Songs,Albums,Artists,Genres,Search", "Songs,Albums,Artists,Genres,Settings"},
        {"Songs,Albums,Artists,Genres,Search,Library,Settings", "Songs,Albums,Artists,Genres,Settings"},
        {"Songs,Settings,Albums,Artists,Genres,Search", "Songs,Settings,Albums,Artists,Genres"},
        {"Songs,Albums,Artists,Genres,Settings", "Songs,Albums,Artists,Genres,Settings"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tab::encode(Tab::layout(c.text)), c.layout) << c.text;
}
