/*
 * Checks against a fake server that a page fetched through the app's HTTP client can be read
 * through the car's without a second request.
 */
#include "App/AppGraph.h"
#include "Core/Http.h"
#include "Core/HttpError.h"
#include "support/FakePeer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

TEST(AppGraph, APageFetchedByTheAppIsServedToTheCarOffline) {
    AppGraph g;
    FakePeer peer;
    peer.route("GET", "/library/sections/1/all",
               [](const FakeRequest &) { return FakeResponse::json("{\"page\":1}"); });
    HttpRequest page(peer.url("/library/sections/1/all"));
    page.setHeader("X-Plex-Container-Start", "0");
    EXPECT_EQ(testutil::await(g.apiHttp->data(page)), "{\"page\":1}");

    g.carHttp->forceCache = [] { return true; }; // home servers out of reach
    EXPECT_EQ(testutil::await(g.carHttp->data(page)), "{\"page\":1}");
    EXPECT_EQ(peer.count("/library/sections/1/all"), 1);
    // Same address, other header value: the page kept for start 0 must not answer for start 200,
    // so the forced cache has nothing and the call throws.
    HttpRequest next = page;
    next.setHeader("X-Plex-Container-Start", "200");
    EXPECT_THROW(testutil::await(g.carHttp->data(next)), HttpError);
}
