/*
 * Runs a Jellyfin client against a fake server on loopback and checks playlist edits, played
 * marks, play reports and media addresses. Each test starts with a fresh library and client,
 * awaits the client's calls, then compares two sides: the requests logged by the peer and the
 * state the fake ended up with. A route set on the peer takes the place of the fake's own answer,
 * which is how refusals, delays and silence are staged. The request log keeps growing until it is
 * cleared, so tests that count requests clear it between steps.
 */
#include "JellyfinFixture.h"

#include "Core/AppError.h"
#include "Core/HttpError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <functional>

using testutil::await;
using testutil::errorOf;

namespace {

// A body that isn't a JSON object gives an empty object, so a malformed request shows up as a
// failed comparison.
QJsonObject body(const FakeRequest &r) { return QJsonDocument::fromJson(r.body).object(); }

} // namespace

class JellyfinPlaylistTest : public JellyfinFixture {
protected:
    // The fake must be started before the client is made, because the client's record copies its
    // token, user and sections. Two artists with two albums of five songs give 20 song ids, enough
    // for the highest index used below.
    void SetUp() override {
        start({FakeJellyfin::music("v1", 2, 2, 5)});
        songs = fake->trackIds("v1");
        c = client();
    }
    // Reads the playlist back through the client, not from the fake's state, so it adds a GET to
    // the log each time.
    QStringList listed(const QString &playlist) {
        QStringList out;
        for (const Track &t : await(c->playlistTracks(playlist)))
            out << t.ratingKey;
        return out;
    }
    // Leaves out GETs, so reading a playlist between edits doesn't disturb the counts and indexes
    // the tests rely on.
    std::vector<FakeRequest> edits() const {
        std::vector<FakeRequest> out;
        for (const auto &r : peer.requests())
            if (r.method != "GET")
                out.push_back(r);
        return out;
    }

    QStringList songs;
    std::shared_ptr<JellyfinClient> c;
};

TEST_F(JellyfinPlaylistTest, EntriesCarryTheirPositions) {
    // The first and last entries are the same song on purpose: they share a rating key, and only
    // the position kept in playlistItemId tells them apart, which id() must reflect.
    const QString p = fake->addPlaylist("Mix", {songs[0], songs[3], songs[0]});
    const QList<Track> tracks = await(c->playlistTracks(p));
    ASSERT_EQ(tracks.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tracks[i].playlistItemId, i);
    EXPECT_EQ(tracks[0].ratingKey, tracks[2].ratingKey);
    EXPECT_NE(tracks[0].id(), tracks[2].id());
    const auto r = sent("/Playlists/" + p + "/Items").at(0);
    EXPECT_EQ(q(r, "userId"), fake->options().userId);
    EXPECT_EQ(q(r, "Fields"), JellyfinClient::standardFields);
}

TEST_F(JellyfinPlaylistTest, ListsAudioPlaylistsSorted) {
    const QString b = fake->addPlaylist("beta", {songs[0], songs[1]});
    fake->addPlaylist("films", {}, true);
    // Created in the order beta, films, Alpha, so getting Alpha then beta shows the sorting, and a
    // size of two shows that the playlist made with the extra true is left out.
    const QString a = fake->addPlaylist("Alpha", {songs[2]});
    const QList<Playlist> lists = await(c->playlists("titleSort"));
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0].ratingKey, a);
    EXPECT_EQ(lists[1].ratingKey, b);
    EXPECT_EQ(lists[1].trackCount, 2);
    EXPECT_GT(lists[1].durationMs, 0);
    const auto r = sent("/Items").at(0);
    EXPECT_EQ(q(r, "IncludeItemTypes"), "Playlist");
    EXPECT_FALSE(r.query.hasQueryItem("ParentId"));
    EXPECT_FALSE(r.query.hasQueryItem("Limit"));
    EXPECT_EQ(q(r, "SortBy"), "SortName");
}

TEST_F(JellyfinPlaylistTest, CreateAddRenameArtDelete) {
    // The server's answer supplies just the id. Title and count come from the call's own
    // arguments, so the duration is 0 and there is no thumb until the playlist is listed again.
    const auto made = await(c->createPlaylist("Road", {songs[1], songs[2], songs[3]}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, "Road");
    EXPECT_EQ(made->trackCount, 3);
    EXPECT_EQ(made->durationMs, 0);
    EXPECT_FALSE(made->thumb);
    const QString p = made->ratingKey;
    EXPECT_EQ(listed(p), QStringList({songs[1], songs[2], songs[3]}));

    // The repeated song must survive: adding 5, 6, 5 appends three entries, not two.
    await(c->addToPlaylist(p, {songs[5], songs[6], songs[5]}));
    EXPECT_EQ(listed(p), QStringList({songs[1], songs[2], songs[3], songs[5], songs[6], songs[5]}));
    await(c->renamePlaylist(p, "Road trip"));
    EXPECT_EQ(fake->playlistName(p), "Road trip");
    // The length is passed explicitly because the literal contains zero bytes; without it the
    // array would end at the first one.
    const QByteArray jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00 cover bytes \xff\xd9", 24);
    await(c->setPlaylistArt(p, jpeg));
    EXPECT_EQ(fake->playlistImage(p), jpeg);
    // A thumb joins the item id and its image tag with a bar, the form that artUrl takes apart
    // again.
    EXPECT_EQ(await(c->playlists("titleSort")).value(0).thumb, p + "|img" + p.left(6));
    await(c->deletePlaylist(p));
    EXPECT_FALSE(fake->hasPlaylist(p));

    const auto e = edits();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].method + " " + e[0].path.toUtf8(), "POST /Playlists");
    EXPECT_EQ(e[0].header("Content-Type"), "application/json");
    EXPECT_EQ(body(e[0]), (QJsonObject{{"Name", "Road"},
                                       {"Ids", QJsonArray{songs[1], songs[2], songs[3]}},
                                       {"UserId", fake->options().userId},
                                       {"MediaType", "Audio"}}));
    EXPECT_EQ(e[1].method + " " + e[1].path.toUtf8(), "POST /Playlists/" + p.toUtf8() + "/Items");
    // The ids travel in the query, in order and with the duplicate, so the POST has no body and
    // must say so with a zero Content-Length.
    EXPECT_EQ(e[1].query.query(QUrl::FullyDecoded),
              "ids=" + songs[5] + "," + songs[6] + "," + songs[5] + "&userId=" + fake->options().userId);
    EXPECT_EQ(e[1].header("Content-Length"), "0");
    EXPECT_EQ(e[2].method + " " + e[2].path.toUtf8(), "POST /Playlists/" + p.toUtf8());
    EXPECT_EQ(body(e[2]), (QJsonObject{{"Name", "Road trip"}}));
    EXPECT_EQ(e[3].method + " " + e[3].path.toUtf8(), "POST /Items/" + p.toUtf8() + "/Images/Primary");
    EXPECT_EQ(e[3].header("Content-Type"), "image/jpeg");
    // The picture is sent as base64 text even though the content type names plain JPEG; the fake's
    // stored image, checked above, is the decoded bytes.
    EXPECT_EQ(e[3].body, jpeg.toBase64());
    EXPECT_EQ(e[4].method + " " + e[4].path.toUtf8(), "DELETE /Items/" + p.toUtf8());
    EXPECT_TRUE(e[4].body.isEmpty());
}

TEST_F(JellyfinPlaylistTest, CreateAnswerWithoutIdGivesNothing) {
    // An empty body, an object without an id, an id that is a number, an array and a page of HTML
    // must each end in an empty result, not in an exception.
    for (const char *answer : {"", "{}", R"({"Id":5})", "[]", "<html>"}) {
        peer.route("POST", "/Playlists", [&](const FakeRequest &) { return FakeResponse::json(answer); });
        EXPECT_FALSE(await(c->createPlaylist("x", {songs[0]}))) << answer;
    }
    peer.route("POST", "/Playlists", [](const FakeRequest &) { return FakeResponse::json(R"({"Id":"p9"})"); });
    const auto p = await(c->createPlaylist("x", {songs[0], songs[1], songs[2]}));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (Playlist{"p9", "x", std::nullopt, 3, 0, false}));
}

TEST_F(JellyfinPlaylistTest, RemoveByPosition) {
    // The same song sits at positions 1 and 3. Removing position 3 must leave the one at 1, so the
    // request has to name the playlist entry's id; the song's id would fit both.
    const QString p = fake->addPlaylist("Mix", {songs[0], songs[1], songs[2], songs[1]});
    const QStringList entries = fake->playlistEntryIds(p);
    await(c->removeFromPlaylist(p, 3));
    EXPECT_EQ(listed(p), QStringList({songs[0], songs[1], songs[2]}));
    const auto e = edits();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].method, "DELETE");
    EXPECT_EQ(e[0].path, "/Playlists/" + p + "/Items");
    EXPECT_EQ(e[0].query.query(QUrl::FullyDecoded), "entryIds=" + entries[3]);
}

TEST_F(JellyfinPlaylistTest, StalePositionChangesNothing) {
    const QString p = fake->addPlaylist("Mix", {songs[0], songs[1], songs[2], songs[3]});
    // Four entries have positions 0 to 3, so this tries one past the end, further past it, and
    // below zero. Each call looks up the entry at its position in a newly read list and gives up
    // before sending an edit when there is none.
    for (qint64 position : {4, 5, -1}) {
        peer.clearRequests();
        EXPECT_EQ(errorOf([&] { await(c->removeFromPlaylist(p, position)); }), "That song moved; refresh the playlist");
        EXPECT_EQ(errorOf([&] { await(c->movePlaylistItem(p, position, 0)); }),
                  "That song moved; refresh the playlist");
        EXPECT_EQ(sent("/Playlists/" + p + "/Items").size(), 2u); // the entries were read afresh
        EXPECT_TRUE(edits().empty()) << position;
    }
    // An entry without its own id cannot be named either.
    peer.route("GET", "/Playlists/*", [&](const FakeRequest &) {
        return FakeResponse::json(R"({"Items":[{"Id":"a"}],"TotalRecordCount":1})");
    });
    peer.clearRequests();
    EXPECT_EQ(errorOf([&] { await(c->removeFromPlaylist(p, 0)); }), "That song moved; refresh the playlist");
    EXPECT_TRUE(edits().empty());
    // Asked of the fake directly, because the route above now answers every playlist GET with the
    // one-entry stub.
    EXPECT_EQ(fake->playlistSongs(p).size(), 4);
}

// The server counts the target index with the moving entry already taken out. Moving up, from 4 to
// behind 1, gives 1 + 1 = 2. Moving down, from 1 to behind 4, gives 4, because taking out entry 1
// shifts the old entry 4 to position 3. No predecessor means index 0.
TEST_F(JellyfinPlaylistTest, MoveMaths) {
    struct Case {
        qint64 from;
        std::optional<qint64> after;
        qint64 index;
        QList<int> order;
    };
    const Case cases[] = {
        {4, 1, 2, {0, 1, 4, 2, 3, 5}},
        {1, 4, 4, {0, 2, 3, 4, 1, 5}},
        {3, std::nullopt, 0, {3, 0, 1, 2, 4, 5}},
        {0, std::nullopt, 0, {0, 1, 2, 3, 4, 5}},
        {5, 0, 1, {0, 5, 1, 2, 3, 4}},
        {0, 5, 5, {1, 2, 3, 4, 5, 0}},
        {2, 1, 2, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.from);
        EXPECT_EQ(JellyfinClient::moveIndex(k.from, k.after), k.index);
        const QStringList start = songs.mid(0, 6);
        // Every case gets its own playlist, so no case starts from the order the previous one left
        // behind. The entry id is noted before the move, while position and entry still match.
        const QString p = fake->addPlaylist("m", start);
        const QString moving = fake->playlistEntryIds(p)[k.from];
        peer.clearRequests();
        await(c->movePlaylistItem(p, k.from, k.after));
        const auto e = edits();
        // A move that changes nothing, such as 2 behind 1, is still sent as one request.
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].method, "POST");
        EXPECT_EQ(e[0].path, "/Playlists/" + p + "/Items/" + moving + "/Move/" + QString::number(k.index));
        EXPECT_EQ(e[0].header("Content-Length"), "0");
        QStringList want;
        for (int i : k.order)
            want << start[i];
        EXPECT_EQ(listed(p), want);
    }
}

TEST_F(JellyfinPlaylistTest, QuickEditsOfOnePlaylistRunOneAfterTheOther) {
    const QString p = fake->addPlaylist("Mix", songs.mid(0, 5));
    const QString other = fake->addPlaylist("Other", songs.mid(0, 2));
    // Reading the entries is slow, so overlapping edits would both read before either writes.
    peer.route("GET", "/Playlists/*", [this](const FakeRequest &r) {
        FakeResponse answer = fake->handle(r);
        answer.delayMs = 150;
        return answer;
    });
    // The listener's view: remove the first song, then move the (old) third to the top.
    QCoro::Task<> first = c->removeFromPlaylist(p, 0);
    // A QCoro task starts running when it is called, so all three edits are under way before the
    // first await. The client itself must hold this move back until the removal from the same
    // playlist is done.
    QCoro::Task<> second = c->movePlaylistItem(p, 2, std::nullopt);
    QCoro::Task<> elsewhere = c->removeFromPlaylist(other, 0);
    await(std::move(first));
    await(std::move(second));
    await(std::move(elsewhere));

    // Only the first playlist's requests are compared, since the edit of the other one may fall
    // anywhere among them. Overlapping edits would show as two GETs in a row.
    QStringList order;
    for (const auto &r : peer.requests())
        if (r.path.startsWith("/Playlists/" + p))
            order << QString::fromLatin1(r.method);
    EXPECT_EQ(order, QStringList({"GET", "DELETE", "GET", "POST"}));
    // The move read the list after the removal: position 2 is then the old fourth song.
    EXPECT_EQ(fake->playlistSongs(p), QStringList({songs[3], songs[1], songs[2], songs[4]}));
    EXPECT_EQ(fake->playlistSongs(other), QStringList({songs[1]}));
}

TEST_F(JellyfinPlaylistTest, ScrobbleWithItsFallback) {
    await(c->scrobble(songs[2]));
    EXPECT_EQ(fake->played(), QStringList({songs[2]}));
    auto r = sent("/UserPlayedItems/" + songs[2]);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].method, "POST");
    EXPECT_EQ(r[0].query.query(QUrl::FullyDecoded), "userId=" + fake->options().userId);
    EXPECT_EQ(r[0].header("Content-Length"), "0");

    // With the newer address answering 404, the client tries the older one, which carries the user
    // id in the path and therefore has no query.
    peer.route("POST", "/UserPlayedItems/*", [](const FakeRequest &) { return FakeResponse::code(404); });
    await(c->scrobble(songs[3]));
    EXPECT_EQ(fake->played(), QStringList({songs[2], songs[3]}));
    const auto second = sent("/Users/" + fake->options().userId + "/PlayedItems/" + songs[3]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].query.isEmpty());

    // Both fail: nothing reaches the caller.
    peer.route("POST", "/Users/*", [](const FakeRequest &) { return FakeResponse::code(500); });
    await(c->scrobble(songs[4]));

    // Without a token the client isn't signed in, so the mark is dropped without a single request.
    MediaServer noToken = record();
    noToken.token.clear();
    peer.clearRequests();
    await(client(noToken)->scrobble(songs[0]));
    EXPECT_TRUE(peer.requests().empty());
}

// A song's first report starts its play session, later ones report progress in the same session, and a
// stop or the next song ends it; each body carries exactly the members of its report's schema.
TEST_F(JellyfinPlaylistTest, TimelineStartsProgressesAndStopsAPlaySession) {
    Track t;
    t.ratingKey = songs[1];
    t.partKey = songs[1];
    // The length is shorter than positions reported below, which shows that positions aren't
    // clamped to it: 1234 ms is sent as 12340000 ticks and 5000 ms as 50000000.
    t.durationMs = 1000;
    Track next;
    next.ratingKey = songs[2];
    next.partKey = songs[2];
    // The first report is a pause and still opens the session: what makes it a start is that no
    // session is open for the song, not its state.
    await(c->timeline(t, "paused", 1234));
    await(c->timeline(t, "playing", 0));
    await(c->timeline(t, "stopped", 5000));
    await(c->timeline(t, "playing", 700));
    // This one call sends two reports, a stop for the open song and then the start of the next, so
    // five calls give six reports.
    await(c->timeline(next, "playing", 0));
    const auto reports = fake->progress();
    ASSERT_EQ(reports.size(), 6);
    const QStringList paths{"/Sessions/Playing", "/Sessions/Playing/Progress", "/Sessions/Playing/Stopped",
                            "/Sessions/Playing", "/Sessions/Playing/Stopped",  "/Sessions/Playing"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reports[i].first, paths[i]) << i;

    const QString session = reports[0].second.value("PlaySessionId").toString();
    EXPECT_EQ(session.size(), 32);
    // The stop report's schema has no pause, seek or play method.
    const auto stopped = [&](const QString &id, qint64 ticks) {
        return QJsonObject{
            {"ItemId", songs[1]}, {"MediaSourceId", songs[1]}, {"PlaySessionId", id}, {"PositionTicks", ticks}};
    };
    // Start and progress share one shape, the stop body plus three members. Whole objects are
    // compared, so a missing or an additional member fails the test.
    const auto playing = [&](qint64 ticks, bool paused) {
        QJsonObject o = stopped(session, ticks);
        o.insert("IsPaused", paused);
        o.insert("CanSeek", true);
        o.insert("PlayMethod", "DirectPlay");
        return o;
    };
    EXPECT_EQ(reports[0].second, playing(12340000, true));
    EXPECT_EQ(reports[1].second, playing(0, false));
    EXPECT_EQ(reports[2].second, stopped(session, 50000000));
    // Played again after the stop: a new session, ended where it was last heard when the next song starts.
    const QString again = reports[3].second.value("PlaySessionId").toString();
    EXPECT_NE(again, session);
    // The song was last heard at 700 ms, hence 700 x 10000 = 7000000 ticks in the stop that the
    // next song triggers.
    EXPECT_EQ(reports[4].second, stopped(again, 7000000));
    EXPECT_EQ(reports[5].second.value("ItemId"), songs[2]);
    EXPECT_NE(reports[5].second.value("PlaySessionId").toString(), again);
    EXPECT_EQ(sent("/Sessions/Playing/Progress").at(0).header("Content-Type"), "application/json");

    MediaServer noToken = record();
    noToken.token.clear();
    peer.clearRequests();
    await(client(noToken)->timeline(t, "playing", 1));
    EXPECT_TRUE(peer.requests().empty());
}

// The player hands over its song with the key routed but the part still tagged by the facade: the
// server hears its own media source id whichever way the part comes.
TEST_F(JellyfinPlaylistTest, ReportsNameTheServersOwnMediaSource) {
    MediaServer tagged = record();
    tagged.id = "j1";
    auto t1 = client(tagged);
    // Only a prefix equal to the client's own id is removed; a prefix naming another server is
    // passed on unchanged, and a missing part falls back to the song's id.
    const struct {
        const char *what;
        std::optional<QString> partKey;
        QString source;
    } cases[] = {
        {"tagged by this server", "j1~" + songs[3], songs[3]},
        {"as the server knows it", songs[3], songs[3]},
        {"no part: the song itself", std::nullopt, songs[3]},
        {"a tag of another server stays", "j2~" + songs[3], "j2~" + songs[3]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fake's report list grows across the cases, so each case looks only at what came
        // after this count. Its start, progress and stop cover all three kinds of report, and the
        // stop closes the session so that the next case starts anew with the same song.
        const qsizetype before = fake->progress().size();
        Track t;
        t.ratingKey = songs[3];
        t.partKey = c.partKey;
        await(t1->timeline(t, "playing", 10));
        await(t1->timeline(t, "playing", 20));
        await(t1->timeline(t, "stopped", 30));
        const auto reports = fake->progress().mid(before);
        ASSERT_EQ(reports.size(), 3);
        for (const auto &[path, body] : reports) {
            EXPECT_EQ(body.value("MediaSourceId").toString(), c.source) << path.toStdString();
            EXPECT_EQ(body.value("ItemId").toString(), songs[3]) << path.toStdString();
        }
    }
}

// A start the server refused is sent again with the next report, never skipped to progress.
TEST_F(JellyfinPlaylistTest, ARefusedStartIsSentAgain) {
    Track t;
    t.ratingKey = songs[0];
    t.partKey = songs[0];
    // Counts start requests so that just the first gets a 500 and later ones reach the fake. The
    // refused one isn't in the fake's list, which therefore begins with the start at 200 ms,
    // 2000000 ticks, followed by progress for the third call.
    std::atomic<int> starts{0};
    peer.route("POST", "/Sessions/Playing",
               [&](const FakeRequest &r) { return starts++ == 0 ? FakeResponse::code(500) : fake->handle(r); });
    await(c->timeline(t, "playing", 100));
    await(c->timeline(t, "playing", 200));
    await(c->timeline(t, "playing", 300));
    const auto reports = fake->progress();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].first, "/Sessions/Playing");
    EXPECT_EQ(reports[0].second.value("PositionTicks").toInteger(), 2000000);
    EXPECT_EQ(reports[1].first, "/Sessions/Playing/Progress");
}

// A stop ends only a play session the server saw start: none for a song never reported, none after a
// start the server refused.
TEST_F(JellyfinPlaylistTest, NoStopForASessionThatNeverStarted) {
    Track t;
    t.ratingKey = songs[0];
    t.partKey = songs[0];
    // No session exists yet, so this stop must send nothing. The one after the refused start must
    // send nothing either, leaving a single start attempt in the log.
    await(c->timeline(t, "stopped", 100));
    peer.route("POST", "/Sessions/Playing", [](const FakeRequest &) { return FakeResponse::code(500); });
    await(c->timeline(t, "playing", 200));
    await(c->timeline(t, "stopped", 300));
    EXPECT_EQ(sent("/Sessions/Playing").size(), 1u);
    EXPECT_TRUE(sent("/Sessions/Playing/Stopped").empty());
    EXPECT_TRUE(fake->strayStops().isEmpty());
}

// A 10.8 server lacks the calls 10.9 added: each falls back to the older way, the music sections to the
// per-user views, a played mark to the per-user path, a new playlist name to the playlist's whole record.
TEST_F(JellyfinPlaylistTest, OnA10_8ServerEachNewerCallFallsBack) {
    FakeJellyfin::Options o = fake->options();
    o.release = FakeJellyfin::Options::Release::v10_8;
    // Destroying the old fake first means that the two don't share the peer; assigning directly
    // would build the new one while the old still lived. The copied options keep the seed and
    // sections, so the song ids noted in SetUp stay valid, as the next check confirms.
    fake.reset();
    fake = std::make_unique<FakeJellyfin>(peer, o);
    ASSERT_EQ(fake->trackIds("v1"), songs);
    const QString p = fake->addPlaylist("Road", {songs[1]});
    const QString user = "/Users/" + o.userId;
    // Filled by the lambdas through references and declared ahead of the rows so they outlive
    // them. The update must be copied out within its own row, because the log is cleared before
    // the next.
    QList<MusicSection> sections;
    std::vector<FakeRequest> update;
    const struct {
        const char *name;
        std::function<void()> call;
        std::function<bool()> done;
        QStringList requests; // the first ones, in order
    } rows[] = {
        {"a new playlist name",
         [&] { await(c->renamePlaylist(p, "Road trip")); },
         [&] {
             update = sent("/Items/" + p);
             return fake->playlistName(p) == "Road trip";
         },
         {"POST /Playlists/" + p, "GET " + user + "/Items/" + p, "POST /Items/" + p}},
        {"a played mark",
         [&] { await(c->scrobble(songs[2])); },
         [&] { return fake->played() == QStringList{songs[2]}; },
         {"POST /UserPlayedItems/" + songs[2], "POST " + user + "/PlayedItems/" + songs[2]}},
        {"the music sections",
         [&] { sections = await(c->musicSections()); },
         [&] { return sections.size() == 1 && sections[0].key == "v1"; },
         {"GET /UserViews", "GET " + user + "/Views"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        peer.clearRequests();
        ASSERT_NO_THROW(row.call());
        EXPECT_TRUE(row.done());
        QStringList asked;
        for (const FakeRequest &r : peer.requests())
            asked << QString::fromUtf8(r.method) + u' ' + r.path;
        // Compares only the leading requests, the newer call and then its fallback; a row may send
        // more afterwards without failing.
        EXPECT_EQ(asked.mid(0, row.requests.size()), row.requests);
    }
    // The record goes back whole, under the new name.
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(body(update[0]).value("Id").toString(), p);
    EXPECT_EQ(body(update[0]).value("Name").toString(), "Road trip");
    EXPECT_EQ(body(update[0]).value("Type").toString(), "Playlist");
    EXPECT_EQ(update[0].header("Content-Type"), "application/json");
}

// Only a stream address with static=true counts as direct play. Any other query, or no address at
// all, is reported as a direct stream.
TEST(JellyfinPlayMethod, FromTheAddress) {
    EXPECT_EQ(JellyfinClient::playMethodOf(QUrl("http://h/Audio/a/stream?static=true&ApiKey=k")), "DirectPlay");
    EXPECT_EQ(JellyfinClient::playMethodOf(QUrl("http://h/Audio/a/stream?container=opus")), "DirectStream");
    EXPECT_EQ(JellyfinClient::playMethodOf(std::nullopt), "DirectStream");
}

TEST_F(JellyfinPlaylistTest, ReportsEndWithinTheirTimeOutAgainstABlackHole) {
    peer.route("POST", "/*", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    // Three requests run into this limit one after the other, two for the scrobble and one for the
    // report, so about 900 ms pass in total. None of the time-outs may reach the caller as an
    // exception.
    c->setRequestTimeout(300);
    Track t;
    t.ratingKey = songs[0];
    QElapsedTimer clock;
    clock.start();
    await(c->scrobble(songs[0])); // both requests time out
    await(c->timeline(t, "playing", 10));
    EXPECT_LT(clock.elapsed(), testutil::kHangMs); // the hole never answers
    // A time-out leads to the older address just as a 404 does, and each address is tried once.
    EXPECT_EQ(sent("/UserPlayedItems/" + songs[0]).size(), 1u);
    EXPECT_EQ(sent("/Users/" + fake->options().userId + "/PlayedItems/" + songs[0]).size(), 1u);
}

// Reports are not awaited by the player: its token ends them when it goes, long before the request
// layer's deadline would.
TEST_F(JellyfinPlaylistTest, ReportsEndWhenTheirOwnerCancels) {
    peer.route("POST", "/*", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    // An hour is far beyond the waits below, so if the tasks end it is the cancellation that ended
    // them, not the deadline.
    c->setRequestTimeout(3'600'000);
    Track t;
    t.ratingKey = songs[0];
    peer.clearRequests();
    CancelToken owner;
    int ended = 0;
    // Counts a task only once it has returned normally; an exception would skip the increment. The
    // lambda captures nothing and takes the task by value, so the coroutine keeps what it needs
    // after the call returns. The counter is held by reference and must outlive it.
    auto run = [](QCoro::Task<> task, int &count) -> QCoro::Task<> {
        co_await std::move(task);
        ++count;
    };
    auto timeline = c->timeline(t, "playing", 10, owner);
    auto scrobble = c->scrobble(songs[0], owner);
    run(std::move(timeline), ended);
    run(std::move(scrobble), ended);
    // Both requests must have reached the server before the cancel; otherwise the test might
    // cancel work that hadn't been sent and prove less.
    ASSERT_TRUE(testutil::spinUntil([&] { return peer.requests().size() >= 2; }, 60000));
    EXPECT_EQ(ended, 0);
    owner.cancel();
    ASSERT_TRUE(testutil::spinUntil([&] { return ended == 2; }, 60000));
    // The scrobble's second address is never tried once its owner is gone.
    EXPECT_TRUE(sent("/Users/" + fake->options().userId + "/PlayedItems/" + songs[0]).empty());
}

TEST_F(JellyfinPlaylistTest, PlayReportsNeverEnterTheOfflineCache) {
    Track t;
    t.ratingKey = songs[0];
    await(c->scrobble(songs[0]));
    await(c->timeline(t, "playing", 10));
    EXPECT_TRUE(QDir(cacheDir.path()).entryList(QDir::Files).isEmpty());
    // The empty directory above would prove nothing if caching were off, so a listing has to leave
    // a file there.
    await(c->albums("titleSort")); // a listing does: the cache is in use
    EXPECT_FALSE(QDir(cacheDir.path()).entryList(QDir::Files).isEmpty());

    // Offline, a report goes to the network (and is dropped), never answered by a stored copy.
    http.forceCache = [] { return true; };
    peer.clearRequests();
    await(c->scrobble(songs[1]));
    EXPECT_EQ(sent("/UserPlayedItems/" + songs[1]).size(), 1u);
}

TEST_F(JellyfinPlaylistTest, Addresses) {
    MediaServer s = record();
    s.url = "http://10.0.0.2:8096///";
    // The token holds characters that matter in a query: an unencoded plus may be read as a space,
    // so it must appear as %2B.
    s.token = "ab+c/d=";
    auto a = client(s);
    EXPECT_EQ(
        a->artUrl(QString("p1|t9"), 300)->toString(QUrl::FullyEncoded),
        "http://10.0.0.2:8096/Items/p1/Images/Primary?fillWidth=300&fillHeight=300&quality=90&tag=t9&ApiKey=ab%2Bc/d%3D");
    EXPECT_EQ(a->artUrl(QString("a1"), 64)->toString(QUrl::FullyEncoded),
              "http://10.0.0.2:8096/Items/a1/Images/Primary?fillWidth=64&fillHeight=64&quality=90&ApiKey=ab%2Bc/d%3D");
    // The text before the first bar is the item id and the rest is the tag. With nothing before
    // the bar the remaining part serves as the id, with nothing after it the tag is omitted, and
    // "p1|t|9" gives the tag "t|9". A lone bar gives no address.
    EXPECT_EQ(a->artUrl(QString("|t9"), 64)->path(), "/Items/t9/Images/Primary");
    EXPECT_EQ(a->artUrl(QString("p1|"), 64)->query(QUrl::FullyEncoded),
              "fillWidth=64&fillHeight=64&quality=90&ApiKey=ab%2Bc/d%3D");
    EXPECT_EQ(a->artUrl(QString("p1|t|9"), 64)->query(QUrl::FullyDecoded).contains("tag=t|9"), true);
    EXPECT_FALSE(a->artUrl(std::nullopt, 64));
    EXPECT_FALSE(a->artUrl(QString(""), 64));
    EXPECT_FALSE(a->artUrl(QString("|"), 64));

    EXPECT_EQ(a->partUrl("s1")->toString(QUrl::FullyEncoded),
              "http://10.0.0.2:8096/Audio/s1/stream?static=true&ApiKey=ab%2Bc%2Fd%3D");
    // The first argument plays no part here: the stream address is built from the part alone and
    // equals partUrl.
    EXPECT_EQ(await(a->streamUrl("anything", "s1")), a->partUrl("s1"));

    s.token.clear();
    auto n = client(s);
    // Without a token there is no art address, while the part address is still built, with an
    // empty ApiKey.
    EXPECT_FALSE(n->artUrl(QString("a1"), 64));
    EXPECT_EQ(n->partUrl("s1")->toString(QUrl::FullyEncoded),
              "http://10.0.0.2:8096/Audio/s1/stream?static=true&ApiKey=");
    EXPECT_TRUE(peer.requests().empty());
}

// The addresses handed to the cache and the image loader carry the token as a 12.0 server reads it by
// default; the old "api_key" spelling, which it no longer reads, is refused.
TEST_F(JellyfinPlaylistTest, AddressesServeFromTheServer) {
    const auto part = c->partUrl(songs[0]).value();
    EXPECT_EQ(testutil::fetch(part).body, "audio of " + songs[0].toUtf8());
    const auto art = c->artUrl(songs[0], 100).value();
    EXPECT_EQ(testutil::fetch(art).status, 200);
    for (QUrl address : {part, art}) {
        SCOPED_TRACE(address.path().toStdString());
        QUrlQuery query(address);
        ASSERT_EQ(query.queryItemValue("ApiKey", QUrl::FullyDecoded), fake->options().token);
        EXPECT_FALSE(query.hasQueryItem("api_key"));
        // The token is taken in encoded form and put back the same way, so the two addresses
        // differ only in the parameter's name and the 401 can be due to nothing else.
        const QString token = query.queryItemValue("ApiKey", QUrl::FullyEncoded);
        query.removeQueryItem("ApiKey");
        query.addQueryItem("api_key", token);
        address.setQuery(query);
        EXPECT_EQ(testutil::fetch(address).status, 401);
    }
}
