// Plex playlists and play reports against the fake server; every edit is checked by listing again.
#include "Core/HttpError.h"
#include "Core/NotSignedIn.h"
#include "PlexFixture.h"

#include <QDir>
#include <QElapsedTimer>

using testutil::await;

namespace {

// The fixture's setup serves a small music section "1" and keeps its song keys in listing order.
// Tests pick songs by index up to songs[7], so a smaller library would break them.
struct PlexPlaylists : PlexFixture {
    QStringList songs;
    void SetUp() override {
        serve({FakePlex::music("1", 2, 2, 5)});
        songs = plex->trackKeys("1");
    }
    // The keys share one metadata prefix and are joined with commas, in the given order and with
    // repeats kept. An empty list would leave a trailing "metadata/", so the empty-playlist case
    // spells out its own shorter address.
    QString uriOf(const QStringList &keys) const {
        return "server://" + plex->options().machineId + "/com.plexapp.plugins.library/library/metadata/" +
               keys.join(',');
    }
    // Method and decoded query of each request to `prefix`.
    QStringList calls(const QString &prefix) const {
        QStringList out;
        // Matching is by prefix, so "/playlists" also picks up requests for entries of a single
        // playlist. Queries are decoded, which lets expected strings hold plain text such as "Road
        // & Trip".
        for (const auto &r : sent(prefix))
            out << QString::fromLatin1(r.method) + u' ' + r.path +
                       (r.query.isEmpty() ? QString() : u'?' + r.query.query(QUrl::FullyDecoded));
        return out;
    }
    // Listing goes through the client and sends a real GET, which then shows up in calls(). Tests
    // that compare requests must read the log before listing, pick by position, or filter these
    // GETs out.
    QStringList listed(PlexServer &c, const QString &key) {
        QStringList out;
        for (const Track &t : await(c.playlistTracks(key)))
            out << t.ratingKey;
        return out;
    }
};

// An answer that does not come, so the caller has to end the wait by its own timeout.
FakeResponse silence() {
    FakeResponse r;
    r.blackHole = true;
    return r;
}

} // namespace

TEST_F(PlexPlaylists, CreateAskesTheMachineOnceAndSendsTheLibraryUri) {
    auto c = over({"1"});
    // songs[3] is given twice on purpose: a playlist may repeat a song, so the count is 3 and the
    // listing keeps both entries in order.
    const std::optional<Playlist> made = await(c->createPlaylist("Road & Trip", {songs[3], songs[0], songs[3]}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, "Road & Trip");
    EXPECT_EQ(made->trackCount, 3);
    EXPECT_FALSE(made->smart);
    EXPECT_TRUE(made->thumb && made->thumb->startsWith("/playlists/" + made->ratingKey + "/composite/"));
    // This is checked before the first listing, whose GET would otherwise match the same prefix.
    EXPECT_EQ(calls("/playlists"), QStringList{"POST /playlists?type=audio&title=Road & Trip&smart=0&uri=" +
                                               uriOf({songs[3], songs[0], songs[3]})});
    EXPECT_EQ(listed(*c, made->ratingKey), (QStringList{songs[3], songs[0], songs[3]}));

    await(c->addToPlaylist(made->ratingKey, {songs[7]}));
    // Create and add both need the machine identifier, yet one request serves them, because the
    // client keeps the answer.
    EXPECT_EQ(peer.count("/identity"), 1);
    EXPECT_EQ(c->machine(), plex->options().machineId);
    EXPECT_EQ(listed(*c, made->ratingKey), (QStringList{songs[3], songs[0], songs[3], songs[7]}));
    // Index 0 is the GET of the first listing above; the PUT from addToPlaylist comes second.
    EXPECT_EQ(calls("/playlists/" + made->ratingKey + "/items").value(1),
              "PUT /playlists/" + made->ratingKey + "/items?uri=" + uriOf({songs[7]}));

    // A stored identifier is used as it is.
    MediaServer known = record({"1"});
    known.machineId = plex->options().machineId;
    // With the log cleared, the zero count below speaks for the client with the stored identifier
    // alone.
    peer.clearRequests();
    await(client(known)->createPlaylist("Empty", {}));
    EXPECT_EQ(peer.count("/identity"), 0);
    // Without songs the address stops at the library itself, with no metadata path after it.
    EXPECT_EQ(calls("/playlists"), QStringList{"POST /playlists?type=audio&title=Empty&smart=0&uri=server://" +
                                               plex->options().machineId + "/com.plexapp.plugins.library"});
}

TEST_F(PlexPlaylists, TwoFirstUsesShareOneIdentityRequest) {
    peer.route("GET", "/identity", [id = plex->options().machineId](const FakeRequest &) {
        FakeResponse r = FakeResponse::json("{\"MediaContainer\":{\"machineIdentifier\":\"" + id.toUtf8() + "\"}}");
        // The delay keeps the first identity answer outstanding while the second call starts, so
        // the second must wait for that answer instead of asking again.
        r.delayMs = 150;
        return r;
    });
    auto c = over({"1"});
    auto first = c->createPlaylist("One", {songs[0]});
    auto second = c->createPlaylist("Two", {songs[1]});
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_EQ(peer.count("/identity"), 1);
    EXPECT_EQ(plex->playlistKeys().size(), 2);
}

// An answer without an identifier stops both kinds of edit before a playlist address can be built
// from it.
TEST_F(PlexPlaylists, NoIdentifierNoPlaylistRequest) {
    peer.route("GET", "/identity", [](const FakeRequest &) { return FakeResponse::json(R"({"MediaContainer":{}})"); });
    auto c = over({"1"});
    EXPECT_EQ(failure([&] { await(c->createPlaylist("X", {songs[0]})); }), "Not a Plex server");
    EXPECT_EQ(failure([&] { await(c->addToPlaylist("5", {songs[0]})); }), "Not a Plex server");
    EXPECT_TRUE(sent("/playlists").empty());
    // The failed lookup leaves nothing behind that a later call could take for an identifier.
    EXPECT_TRUE(c->machine().isEmpty());
}

TEST_F(PlexPlaylists, CreateWithoutAnItemInTheAnswerGivesNothing) {
    // A successful status with a blank body, plain text or a container without items yields an
    // empty optional, not an exception. The failed status further down is different: it throws.
    for (const char *body : {"", "Created", R"({"MediaContainer":{"size":0}})"}) {
        peer.route("POST", "/playlists", [body](const FakeRequest &) { return FakeResponse::text(body); });
        EXPECT_FALSE(await(over({"1"})->createPlaylist("X", {songs[0]}))) << body;
    }
    peer.route("POST", "/playlists", [](const FakeRequest &) { return FakeResponse::code(403); });
    EXPECT_THROW(await(over({"1"})->createPlaylist("X", {songs[0]})), HttpError);
}

TEST_F(PlexPlaylists, EditsAddressEntriesAndShowOnTheNextListing) {
    const QString key = plex->addPlaylist("Mix", {songs[0], songs[1], songs[0], songs[2]});
    // Entry ids are read once, before the edits. Removing and moving keep the ids of the remaining
    // entries, so ids[1] and ids[3] still address the same songs afterwards.
    const QList<qint64> ids = plex->playlistEntryIds(key);
    auto c = over({"1"});

    const QList<Track> entries = await(c->playlistTracks(key));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[2].playlistItemId, ids[2]);
    // The song key alone would be the same for entries 0 and 2. Joining it with the entry id gives
    // the two rows different identities.
    EXPECT_EQ(entries[2].id(), songs[0] + "#" + QString::number(ids[2]));
    EXPECT_NE(entries[0].id(), entries[2].id());

    // Removing one of two entries of the same song keeps the other.
    await(c->removeFromPlaylist(key, ids[2]));
    EXPECT_EQ(listed(*c, key), (QStringList{songs[0], songs[1], songs[2]}));
    // No predecessor means the front: the order 0, 1, 2 becomes 2, 0, 1, and the request carries
    // no "after" parameter.
    await(c->movePlaylistItem(key, ids[3], std::nullopt));
    EXPECT_EQ(listed(*c, key), (QStringList{songs[2], songs[0], songs[1]}));
    // Placing the entry behind ids[1], the last one now, restores the order 0, 1, 2.
    await(c->movePlaylistItem(key, ids[3], ids[1]));
    EXPECT_EQ(listed(*c, key), (QStringList{songs[0], songs[1], songs[2]}));
    // "#" and "+" have a meaning of their own in addresses, so the title survives only if the
    // query value is encoded.
    await(c->renamePlaylist(key, "Mix #2 + more"));
    EXPECT_EQ(plex->playlistTitle(key), "Mix #2 + more");
    const QList<Playlist> lists = await(c->playlists("titleSort"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].title, "Mix #2 + more");
    EXPECT_EQ(lists[0].trackCount, 3);

    const QString k = "/playlists/" + key;
    const QStringList expected{
        "DELETE " + k + "/items/" + QString::number(ids[2]),
        "PUT " + k + "/items/" + QString::number(ids[3]) + "/move",
        "PUT " + k + "/items/" + QString::number(ids[3]) + "/move?after=" + QString::number(ids[1]),
        "PUT " + k + "?title=Mix #2 + more",
        "GET /playlists?playlistType=audio&sort=titleSort",
    };
    QStringList edits;
    // The GETs sent by listed() and playlistTracks() are dropped, while the listing of playlists
    // stays, since its path has no entry part.
    for (const QString &call : calls("/playlists"))
        if (!call.startsWith("GET " + k + "/items"))
            edits << call;
    EXPECT_EQ(edits, expected);

    // A stale entry id is the server's refusal, passed on.
    EXPECT_THROW(await(c->removeFromPlaylist(key, ids[2])), HttpError);

    await(c->deletePlaylist(key));
    EXPECT_FALSE(plex->hasPlaylist(key));
    EXPECT_TRUE(await(c->playlists("titleSort")).isEmpty());
    // The listing just before asked for "/playlists" without a key, so it falls outside this
    // prefix and the deletion is the last match.
    EXPECT_EQ(calls(k).last(), "DELETE " + k);
}

TEST_F(PlexPlaylists, CoverUploadSendsTheJpegAsItIs) {
    const QString key = plex->addPlaylist("Covered", {songs[0]});
    // Explicit lengths build a body of 4 + 3000 + 2 = 3006 bytes. Bytes such as 0xff would not
    // survive a detour through text, so the comparison below shows that the body stays binary.
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(3000, '\x11') + QByteArray("\xff\xd9", 2);
    await(over({"1"})->setPlaylistArt(key, jpeg));
    const auto log = sent("/library/metadata/");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    // The upload goes to the metadata path with the playlist's key, not to the playlist path used
    // by the other edits.
    EXPECT_EQ(log[0].path, "/library/metadata/" + key + "/posters");
    EXPECT_EQ(log[0].header("Content-Type"), "image/jpeg");
    EXPECT_EQ(log[0].header("X-Plex-Product"), "Quavora");
    EXPECT_EQ(log[0].body, jpeg);
    EXPECT_EQ(plex->playlistPoster(key), jpeg);
    const QList<Playlist> lists = await(over({"1"})->playlists("titleSort"));
    ASSERT_EQ(lists.size(), 1);
    // Once a cover is set, the thumb points at the metadata path instead of the composite address
    // a new playlist starts with.
    EXPECT_TRUE(lists[0].thumb && lists[0].thumb->startsWith("/library/metadata/" + key + "/thumb/"));
}

TEST_F(PlexPlaylists, ALongPlaylistIsReadInPages) {
    // This replaces the fixture's library with 5 x 5 x 100 = 2500 songs. The keys must be read
    // again, as songs still holds those of the small one.
    serve({FakePlex::music("1", 5, 5, 100)});
    const QStringList all = plex->trackKeys("1");
    const QString key = plex->addPlaylist("Everything", all);
    const QList<Track> entries = await(over({"1"})->playlistTracks(key));
    ASSERT_EQ(entries.size(), 2500);
    EXPECT_EQ(entries[2499].ratingKey, all[2499]);
    QStringList pages;
    for (const auto &r : sent("/playlists/" + key + "/items"))
        pages << QString::fromLatin1(r.header("X-Plex-Container-Start") + "/" + r.header("X-Plex-Container-Size"));
    // Each page asks for 1000 entries, also the last, which has just 500 left. No fourth request
    // follows.
    EXPECT_EQ(pages, (QStringList{"0/1000", "1000/1000", "2000/1000"}));
}

TEST_F(PlexPlaylists, PlayReportsAreSentAndNeverCached) {
    auto c = over({"1"});
    Track t;
    t.ratingKey = songs[2];
    t.durationMs = 215000;
    t.thumb = "s1~/library/metadata/9/thumb/1"; // as stored; only the key and length go out
    await(c->scrobble(songs[2]));
    await(c->timeline(t, "paused", 61000));
    EXPECT_EQ(plex->scrobbles(), QStringList{songs[2]});
    ASSERT_EQ(plex->timelines().size(), 1);
    EXPECT_EQ(plex->timelines()[0].query(QUrl::FullyDecoded), "ratingKey=" + songs[2] + "&key=/library/metadata/" +
                                                                  songs[2] +
                                                                  "&state=paused&time=61000&duration=215000&hasMDE=1");
    EXPECT_EQ(calls("/:/scrobble"),
              QStringList{"GET /:/scrobble?key=" + songs[2] + "&identifier=com.plexapp.plugins.library"});
    // Play reports are GETs like the listings but must not carry paging headers.
    EXPECT_TRUE(sent("/:/")[0].header("X-Plex-Container-Start").isEmpty());

    // Nothing of them lands in the offline cache, and offline they still go to the network.
    EXPECT_TRUE(QDir(tmp.filePath("http")).entryList(QDir::Files).isEmpty());
    // With the cache forced, a report must still reach the server, which the count of two
    // scrobbles shows.
    http.forceCache = [] { return true; };
    await(c->scrobble(songs[3]));
    EXPECT_EQ(plex->scrobbles().size(), 2);
    // The override has to go before the album listing, which needs the network to have something
    // to store.
    http.forceCache = nullptr;
    // This is the counter-check: the same folder does fill up for a listing, so its being empty
    // earlier means something.
    await(c->albums("titleSort"));
    EXPECT_FALSE(QDir(tmp.filePath("http")).entryList(QDir::Files).isEmpty()); // the library listing is kept
}

TEST_F(PlexPlaylists, PlayReportsNeverFail) {
    peer.route("GET", "/:/*", [](const FakeRequest &) { return silence(); });
    auto c = over({"1"});
    // Short timeouts let both unanswered reports finish well inside the limit checked below.
    c->setTimeouts(300, 300);
    QElapsedTimer clock;
    clock.start();
    Track t;
    t.ratingKey = songs[0];
    await(c->scrobble(songs[0]));
    await(c->timeline(t, "playing", 0));
    EXPECT_LT(clock.elapsed(), testutil::kHangMs); // the silence never ends
    EXPECT_EQ(peer.count("/:/scrobble"), 1);

    peer.route("GET", "/:/*", [](const FakeRequest &) { return FakeResponse::code(500); });
    await(c->scrobble(songs[0]));
    MediaServer s = record({"1"});
    // Neither a missing token nor, further down, an unusable address may surface as an exception
    // from a report.
    s.token.clear();
    await(client(s)->scrobble(songs[0]));
    s.url = "http://[::1";
    await(client(s)->timeline(t, "stopped", 5));
    peer.stop();
    await(c->timeline(t, "stopped", 5));
    // The two are the silent scrobble and the one answered with 500. The scrobble without a token
    // did not reach the server, and the other reports are timelines.
    EXPECT_EQ(peer.count("/:/scrobble"), 2);
}
