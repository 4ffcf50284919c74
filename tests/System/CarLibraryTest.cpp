/*
 * Drives `CarLibrary` through a `CarRig` with a fake music server, a clock the tests move and a
 * `home` switch. Row ids tie the calls together: `tabs` and `children` hand out ids, a browsing id
 * goes back into `children`, and a "play|" or "shuffle|" id goes into `resolve`. At home the rows
 * come from the server; away they come from what `rig.download` stored, so away tests download
 * first. `rig.run` waits for each asynchronous call, and `rig.asked` counts requests to show when
 * an answer came from memory.
 */
#include "CarRig.h"

#include "Plex/Playlist.h"
#include "Plex/PlexClient.h"
#include "System/CarTree.h"
#include "support/FakeStemServer.h"

#include <QJsonArray>

namespace {

// `rig.now` counts nanoseconds, so adding 119 of these moves the clock by 119 seconds without
// waiting.
constexpr qint64 second = 1'000'000'000;

QStringList ids(const QList<CarItem> &rows) {
    QStringList out;
    for (const CarItem &r : rows)
        out << r.id;
    return out;
}

QStringList titles(const QList<CarItem> &rows) {
    QStringList out;
    for (const CarItem &r : rows)
        out << r.title;
    return out;
}

// One page of 500 is enough for each library made here; the largest has 70 songs. The songs come
// in title order, so tests that need album order sort them again.
QList<Track> allTracks(CarRig &rig) {
    return rig.run(rig.plex->tracksPage(0, 500, QStringLiteral("titleSort"))).tracks;
}

// A missing list is recorded as a failure but handed on as an empty one, so the caller keeps
// running. Tests that expect no list must call `children` directly.
QList<CarItem> open(CarRig &rig, const QString &id) {
    const auto rows = rig.run(rig.library->children(id));
    EXPECT_TRUE(rows.has_value()) << id.toStdString();
    return rows.value_or(QList<CarItem>{});
}

// A search answer naming these library items and playlists, with the titles given.
FakeResponse hubs(const FakePlex &fake, const QList<std::pair<QString, QString>> &items) {
    // Groups the items by type, because a search answer has one hub for each type. Items of one
    // type keep the order given, but the hubs come out in hash order, so a test can't count on
    // which type comes first and any fixed order in the rows is the library's doing.
    QHash<QString, QJsonArray> byType;
    for (const auto &[key, title] : items) {
        // The item is a copy with a new title; the library behind the fake server keeps its own.
        // With no items at all the answer is a valid one with an empty hub list, meaning nothing
        // was found.
        QJsonObject o = fake.item(key);
        o.insert(QStringLiteral("title"), title);
        byType[o.value(QStringLiteral("type")).toString()].append(o);
    }
    QJsonArray list;
    for (auto it = byType.cbegin(); it != byType.cend(); ++it)
        list.append(QJsonObject{
            {"type", it.key()}, {"hubIdentifier", it.key()}, {"size", it.value().size()}, {"Metadata", it.value()}});
    FakeResponse r;
    r.headers.push_back({"Content-Type", "application/json"});
    r.body = QJsonDocument(QJsonObject{{"MediaContainer", QJsonObject{{"size", list.size()}, {"Hub", list}}}})
                 .toJson(QJsonDocument::Compact);
    return r;
}

} // namespace

TEST(CarLibrary, TabsAtHomeAndAway) {
    CarRig rig({FakePlex::music("1", 1, 1, 1)});
    // Joins id and title, so one comparison covers both of them and the order of the tabs.
    auto tabIds = [&] {
        QStringList out;
        for (const auto &[id, title] : rig.run(rig.library->tabs()))
            out << id + u'=' + title;
        return out;
    };
    EXPECT_EQ(tabIds(), (QStringList{"tab:playlists=Playlists", "tab:albums=Albums", "tab:artists=Artists",
                                     "tab:downloads=Downloads"}));
    // The same library object is asked again. It has to look at the switch on each call, since
    // being away only moves the downloads to the front and keeps the other tabs.
    rig.home = false;
    EXPECT_EQ(tabIds(), (QStringList{"tab:downloads=Downloads", "tab:playlists=Playlists", "tab:albums=Albums",
                                     "tab:artists=Artists"}));
}

TEST(CarLibrary, AlbumsFlatUpToFortyThenLetters) {
    {
        // Forty is the last size shown as a plain list. The rig below has one album more and gets
        // the recent albums and the letters instead.
        CarRig rig({FakePlex::music("1", 1, 40, 1)});
        const auto rows = open(rig, "tab:albums");
        ASSERT_EQ(rows.size(), 40);
        for (const CarItem &r : rows) {
            EXPECT_TRUE(r.id.startsWith("album:"));
            EXPECT_EQ(r.group, std::nullopt);
            EXPECT_FALSE(r.playable);
        }
    }
    CarRig rig({FakePlex::music("1", 1, 41, 1)});
    const auto rows = open(rig, "tab:albums");
    // Recent albums, letter rows and the albums those letters claim to hold are counted
    // separately. The recent ones appear again under their letters, so they must not be added to
    // the total.
    int recent = 0, letters = 0, inLetters = 0;
    for (const CarItem &r : rows) {
        if (r.group == "Recently added") {
            EXPECT_EQ(letters, 0) << "recent albums come first";
            EXPECT_TRUE(r.id.startsWith("album:"));
            ++recent;
        } else {
            EXPECT_EQ(r.group, "All albums");
            // A letter row's title is the letter itself, and its id is that letter behind
            // "albums:".
            EXPECT_EQ(r.id, "albums:" + r.title);
            EXPECT_EQ(r.art, CarItem::Art::letter(r.title));
            // The subtitle starts with a number, so its first word gives the size of the bucket.
            // The sum has to reach 41: less would mean an album that can't be reached, more would
            // mean one filed twice.
            inLetters += r.subtitle->section(' ', 0, 0).toInt();
            ++letters;
            // The bucket opens the albums of its letter.
            const auto inside = open(rig, r.id);
            EXPECT_EQ(inside.size(), r.subtitle->section(' ', 0, 0).toInt());
        }
    }
    EXPECT_EQ(recent, CarLibrary::recentCount);
    EXPECT_GT(letters, 1);
    EXPECT_EQ(inLetters, 41);

    // Away the downloaded albums are one flat list, by title.
    rig.download(allTracks(rig));
    rig.home = false;
    const auto away = open(rig, "tab:albums");
    // Forty-one albums are split at home but not away; the limit of forty applies only to the
    // server's list.
    ASSERT_EQ(away.size(), 41);
    for (int i = 1; i < away.size(); ++i)
        EXPECT_LE(away[i - 1].title.toLower(), away[i].title.toLower());
}

TEST(CarLibrary, ManyArtistsAreLettersHomeAndAway) {
    CarRig rig({FakePlex::music("1", 41, 1, 1)});
    // With all songs downloaded, both modes have the same 41 artists, so one set of checks fits
    // both.
    rig.download(allTracks(rig));
    for (bool home : {true, false}) {
        SCOPED_TRACE(home ? "home" : "away");
        rig.home = home;
        const auto rows = open(rig, "tab:artists");
        int total = 0;
        // Starts out empty, which sorts before the first letter. The comparison is strict, so it
        // proves both the order and that no letter comes twice.
        QString before;
        for (const CarItem &r : rows) {
            EXPECT_EQ(r.id, "artists:" + r.title);
            EXPECT_EQ(r.group, std::nullopt);
            EXPECT_LT(before, r.title);
            before = r.title;
            total += r.subtitle->section(' ', 0, 0).toInt();
        }
        EXPECT_EQ(total, 41);
    }
}

TEST(CarLibrary, ShuffleRows) {
    CarRig rig({FakePlex::music("1", 2, 1, 3)});
    const QList<Track> songs = allTracks(rig);
    ASSERT_EQ(songs.size(), 6);
    // The fake server knows its songs by the bare key, which is what follows the last '~' in the
    // library's `ratingKey`. Passing the whole key would name a song the server doesn't have.
    rig.fake.addPlaylist("One", {songs[0].ratingKey.section('~', -1)});
    rig.fake.addPlaylist("Two", {songs[0].ratingKey.section('~', -1), songs[1].ratingKey.section('~', -1)});
    QHash<QString, QString> byTitle;
    // Looked up by title, so the check doesn't depend on the order of the playlists.
    for (const CarItem &r : open(rig, "tab:playlists"))
        byTitle[r.title] = r.id;
    ASSERT_TRUE(byTitle.contains("One") && byTitle.contains("Two"));
    const auto one = open(rig, byTitle["One"]);
    EXPECT_EQ(titles(one).size(), 1);
    // With a single song there is nothing to shuffle, so the row appears only from two songs on.
    EXPECT_FALSE(ids(one).join(',').contains("shuffle|"));
    const auto two = open(rig, byTitle["Two"]);
    ASSERT_EQ(two.size(), 3);
    EXPECT_EQ(two[0].id, "shuffle|" + byTitle["Two"]);
    EXPECT_EQ(two[0].title, "Shuffle all");
    // The id holds the song and then the list it was shown in. `resolve` needs both: the list to
    // fill the queue and the song to know where to start.
    EXPECT_EQ(two[1].id, "play|" + songs[0].ratingKey + "|" + byTitle["Two"]);

    // An album never has one.
    const auto album = open(rig, "album:" + *songs[0].albumKey);
    EXPECT_EQ(album.size(), 3);
    for (const CarItem &r : album)
        EXPECT_TRUE(r.playable && r.id.startsWith("play|"));

    // Away, an artist with one downloaded song still shuffles.
    rig.download({songs[0]});
    rig.home = false;
    const auto artist = open(rig, "artist:" + *songs[0].artistKey);
    // An artist opens into albums, not songs, so the shuffle row is the way to play the artist
    // directly and appears even here, where one album holds one song.
    ASSERT_EQ(artist.size(), 2);
    EXPECT_EQ(artist[0].title, "Shuffle artist");
    EXPECT_EQ(artist[0].id, "shuffle|artist:" + *songs[0].artistKey);
    EXPECT_EQ(artist[1].id, "album:" + *songs[0].albumKey);
}

// Once the stem server has an index, a song without stems says where it stands in the server's work.
TEST(CarLibrary, SongRowsMarkWhereSongsWithoutStemsStand) {
    CarRig rig({FakePlex::music("1", 1, 1, 5)});
    QList<Track> songs = allTracks(rig);
    ASSERT_EQ(songs.size(), 5);
    // Puts the songs in track order so that the numbers 0 to 4 in the table below mean the same
    // songs on each run.
    std::sort(songs.begin(), songs.end(), [](const Track &a, const Track &b) { return a.index < b.index; });
    const QString album = "album:" + *songs[0].albumKey;
    // A row without a subtitle becomes "-", while a song without a row is missing from the map and
    // reads as empty. The two can't be confused in the comparisons.
    const auto subtitles = [&] {
        QHash<QString, QString> out;
        for (const CarItem &r : open(rig, album))
            out.insert(r.trackKey.value_or(QString()), r.subtitle.value_or(QStringLiteral("-")));
        return out;
    };

    // No index yet (no stem server, or none answered): no song is marked.
    for (const QString &subtitle : subtitles())
        EXPECT_EQ(subtitle, "-");

    FakeStemServer stemFake;
    // The stem server names songs relative to its own root, so the "/srv/music/1/" part is cut
    // off: "/srv/music/1/a.flac" would become "a.flac".
    const QString source = songs[0].partFile->mid(QStringLiteral("/srv/music/1/").size());
    // The index gives the duration in seconds while a track holds milliseconds, hence the division
    // by 1000.
    stemFake.setIndex(
        QJsonDocument(
            QJsonObject{{"version", 1},
                        {"tracks", QJsonArray{QJsonObject{{"key", source},
                                                          {"source", source},
                                                          {"duration", double(songs[0].durationMs) / 1000.0}}}}})
            .toJson());
    // The waiting song and the failed one are given by full path, the current one by its relative
    // path. The rows must recognise a song in either form.
    stemFake.setQueue({*songs[2].partFile}, songs[1].partFile->mid(QStringLiteral("/srv/music/1/").size()), 0,
                      {*songs[3].partFile});
    rig.settings->setStemUrl(stemFake.address());
    // The server is passed as a parameter and not captured. A coroutine copies its parameters into
    // its own frame, while captures stay in the lambda object and are lost if that goes first.
    rig.run([](StemServer *stems) -> QCoro::Task<bool> {
        // The index is awaited before the queue is polled, so both are in place when the rows are
        // built. Without an index no song would be marked, whatever the queue says.
        QCoro::Task<> index = stems->refresh(true);
        co_await std::move(index);
        QCoro::Task<> queue = stems->pollQueue();
        co_await std::move(queue);
        co_return true;
    }(rig.stems.get()));
    // Song 0 is expected to show "-", which is also what it shows with no index at all. This check
    // makes sure that the index arrived and matched the song.
    ASSERT_TRUE(rig.stems->find(songs[0]).has_value());

    const QHash<QString, QString> marks = subtitles();
    const struct {
        int song;
        const char *subtitle;
    } cases[] = {
        {0, "-"},                // has stems
        {1, "Stemming"},         // the server's current work, named from its own root
        {2, "Queued for stems"}, // waiting in the queue
        {3, "No stems"},         // failed on the server
        {4, "No stems"},         // unknown to the server
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.song);
        EXPECT_EQ(marks.value(songs[c.song].ratingKey), c.subtitle);
    }
}

TEST(CarLibrary, SongListsAreKeptForTwoMinutesAndTwentyFourLists) {
    CarRig rig({FakePlex::music("1", 1, 25, 1)});
    const QList<Track> songs = allTracks(rig);
    const QString key = rig.fake.addPlaylist("Kept", {songs[0].ratingKey.section('~', -1)});
    const QString id = ids(open(rig, "tab:playlists")).first();
    // Requests for this path are counted: the number stays the same when the kept list answers and
    // rises by one when the server is asked again.
    const QString path = "/playlists/" + key + "/items";
    open(rig, id);
    // 119 seconds are within the two minutes, so the second opening makes no request. Two more
    // bring the age to 121, and the list is fetched and stored anew.
    rig.now += 119 * second;
    open(rig, id);
    EXPECT_EQ(rig.asked(path), 1);
    rig.now += 2 * second; // 121 s after the store
    open(rig, id);
    EXPECT_EQ(rig.asked(path), 2);
    // The set's order is arbitrary but doesn't change while the set isn't modified. The loop takes
    // the first 23, and `std::next` with 23 later gives the one after them, which has not been
    // opened yet.
    QSet<QString> albums;
    for (const Track &t : songs)
        albums.insert(*t.albumKey);
    ASSERT_GE(albums.size(), 24);
    int opened = 0;
    for (const QString &album : albums) {
        if (opened == 23)
            break;
        open(rig, "album:" + album);
        ++opened;
    }
    // The playlist and 23 albums make 24 lists, which is just within the limit.
    open(rig, id); // 23 others: still kept
    EXPECT_EQ(rig.asked(path), 2);
    open(rig, "album:" + *std::next(albums.begin(), 23));
    open(rig, "search:x"); // pushes the playlist's entry out
    // The clock has not moved since the playlist was fetched, so only the number of lists can have
    // removed it. Being read a moment ago didn't save it either: reading an entry doesn't renew
    // its place.
    open(rig, id);
    EXPECT_EQ(rig.asked(path), 3);
}

TEST(CarLibrary, UnknownIdsGiveNoList) {
    CarRig rig({FakePlex::music("1", 1, 1, 1)});
    // Covers an unknown kind, an empty kind, a kind without its key, an unknown downloads menu and
    // an empty id. None of them may be taken for a list that happens to be empty.
    for (const char *id : {"xyz:1", ":1", "album", "dl:other", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rig.run(rig.library->children(id)), std::nullopt);
    }
    // Nothing downloaded is an empty list, not none.
    EXPECT_EQ(rig.run(rig.library->children("tab:downloads")), QList<CarItem>{});
}

TEST(CarLibrary, DownloadsMenuAndPlaylists) {
    CarRig rig({FakePlex::music("1", 2, 1, 10), FakePlex::music("2", 5, 1, 10)});
    QList<Track> songs = allTracks(rig);
    QList<Track> oneAlbum;
    // Collects the ten songs of one album, so the menu below can be checked against exact numbers:
    // one album, one artist, ten songs.
    for (const Track &t : songs)
        if (t.albumKey == songs[0].albumKey)
            oneAlbum << t;
    ASSERT_EQ(oneAlbum.size(), 10);
    rig.download(oneAlbum);
    const auto menu = open(rig, "tab:downloads");
    ASSERT_EQ(ids(menu), (QStringList{"dl:playlists", "dl:albums", "dl:artists", "dl:songs"}));
    EXPECT_EQ(menu[0].subtitle, std::nullopt);
    EXPECT_EQ(menu[1].subtitle, "1 album");
    EXPECT_EQ(menu[2].subtitle, "1 artist");
    EXPECT_EQ(menu[3].subtitle, "10 songs");
    const auto songRows = open(rig, "dl:songs");
    // Ten songs and the shuffle row on top. That row names the downloads tab, not "dl:songs", as
    // the list to shuffle.
    ASSERT_EQ(songRows.size(), 11);
    EXPECT_EQ(songRows[0].id, "shuffle|tab:downloads");

    // A 50-song playlist with one downloaded song counts all 50.
    QStringList fifty;
    for (const Track &t : songs.mid(songs.size() - 50))
        fifty << t.ratingKey.section('~', -1);
    ASSERT_EQ(fifty.size(), 50);
    // Swaps the last song for a downloaded one, which keeps the length at 50 and makes the
    // playlist qualify for the downloads.
    fifty.last() = oneAlbum[3].ratingKey.section('~', -1);
    rig.fake.addPlaylist("Fifty", fifty);
    // Holds the song that was just swapped out. It is not downloaded, so this playlist must not
    // appear.
    rig.fake.addPlaylist("None downloaded", {songs.last().ratingKey.section('~', -1)});
    const auto lists = open(rig, "dl:playlists");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].title, "Fifty");
    EXPECT_EQ(lists[0].subtitle, "50 songs");
    EXPECT_EQ(lists[0].group, "Plex Playlists");
}

TEST(CarLibrary, SpokenRequests) {
    CarRig rig({FakePlex::music("1", 2, 1, 3)});
    const QList<Track> songs = allTracks(rig);
    const QString artist = songs[0].artistKey->section('~', -1);
    const QString otherArtist = songs[3].artistKey->section('~', -1);
    // The handler runs at the time of each request, so it sees the playlist "Same" although that
    // is added further down, before its name is asked for.
    rig.peer.route("GET", "/hubs/search", [&](const FakeRequest &req) {
        const QString q = req.query.queryItemValue("query");
        // The words reach the server as they were spoken, with "the". "Lanternfish" comes first
        // but isn't the whole name, while "Lanterns" equals the request once "the" is dropped.
        if (q == "the lanterns")
            return hubs(rig.fake, {{otherArtist, "Lanternfish"}, {artist, "Lanterns"}});
        if (q == "Same")
            return hubs(rig.fake, {{artist, "Same"}, {rig.fake.playlistKeys().value(0), "Same"}});
        return hubs(rig.fake, {});
    });
    // The artist of the name, shuffled, though another artist comes first.
    const auto lanterns = rig.run(rig.library->resolveSearch("the lanterns"));
    ASSERT_TRUE(lanterns);
    EXPECT_TRUE(lanterns->shuffle);
    ASSERT_EQ(lanterns->tracks.size(), 3);
    for (const Track &t : lanterns->tracks)
        EXPECT_EQ(t.artistKey, songs[0].artistKey);

    // A playlist and an artist of one name: the playlist, in order.
    rig.fake.addPlaylist("Same", {songs[5].ratingKey.section('~', -1), songs[4].ratingKey.section('~', -1)});
    const auto same = rig.run(rig.library->resolveSearch("Same"));
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->shuffle);
    ASSERT_EQ(same->tracks.size(), 2);
    EXPECT_EQ(same->tracks[0].ratingKey, songs[5].ratingKey);
    EXPECT_EQ(rig.run(rig.library->resolveSearch("nothing at all")), std::nullopt);

    // Blank: every download, shuffled; nothing downloaded finds nothing.
    EXPECT_EQ(rig.run(rig.library->resolveSearch(" \t ")), std::nullopt);
    // Only the downloaded copies are renamed, so these titles, artists and albums can be found in
    // the downloads but not on the server. For "LOVE", songs 0 and 3 match by title, 1 by artist
    // and 4 by album; 2 and 5 don't match.
    QList<Track> mine = songs;
    mine[0].title = "Lovely Day";
    mine[1].title = "Plain";
    mine[1].artist = "Love Unit";
    mine[2].title = "Other";
    mine[3].title = "Glove";
    mine[4].title = "Nope";
    mine[4].album = "Unloved";
    mine[5].title = "Nothing";
    rig.download(mine);
    const auto blank = rig.run(rig.library->resolveSearch("  "));
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->shuffle);
    EXPECT_EQ(blank->tracks.size(), 6);

    // Away: title hits first, then artist and album hits, each once.
    rig.home = false;
    const auto love = rig.run(rig.library->resolveSearch("LOVE"));
    ASSERT_TRUE(love);
    EXPECT_FALSE(love->shuffle);
    QStringList got;
    for (const Track &t : love->tracks)
        got << t.title;
    QStringList titleHits{"Glove", "Lovely Day"}, otherHits{"Nope", "Plain"};
    ASSERT_EQ(got.size(), 4);
    // Only the order of the two halves is promised, so each half is sorted before it is compared.
    QStringList firstTwo = got.mid(0, 2), lastTwo = got.mid(2);
    firstTwo.sort();
    lastTwo.sort();
    EXPECT_EQ(firstTwo, titleHits);
    EXPECT_EQ(lastTwo, otherHits);
    // Punctuation alone leaves no word to look for and finds nothing. It must not count as a blank
    // request, which would play all six downloads.
    EXPECT_EQ(rig.run(rig.library->resolveSearch("!!!")), std::nullopt);
}

TEST(CarLibrary, ResolvePicks) {
    CarRig rig({FakePlex::music("1", 1, 1, 3)});
    const QList<Track> songs = allTracks(rig);
    const QString album = "album:" + *songs[0].albumKey;
    const auto shuffled = rig.run(rig.library->resolve("shuffle|" + album));
    ASSERT_TRUE(shuffled);
    EXPECT_EQ(shuffled->tracks.size(), 3);
    EXPECT_EQ(shuffled->start, 0);
    EXPECT_TRUE(shuffled->shuffle);
    // Picking one song still queues the whole album and only moves the start. The song taken from
    // index 1 of the shuffled pick is expected at index 1 here too, so shuffling is a flag for the
    // player and the tracks keep their order.
    const auto second = rig.run(rig.library->resolve("play|" + shuffled->tracks[1].ratingKey + "|" + album));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start, 1);
    EXPECT_FALSE(second->shuffle);
    // A song that is no longer in the list doesn't spoil the pick: the album plays from its
    // beginning.
    EXPECT_EQ(rig.run(rig.library->resolve("play|gone|" + album))->start, 0);
    // A browsing id without "play|" or "shuffle|" in front opens a list and is not something to
    // play.
    EXPECT_EQ(rig.run(rig.library->resolve(album)), std::nullopt);
}

TEST(CarLibrary, NameMatchTable) {
    struct Row {
        const char *name, *term;
        bool match;
    };
    // Letter case, punctuation, repeated blanks and a leading "the" don't count, but the rest must
    // be equal in full, so "Beatles 1" is not "Beatles". "The" goes only as a word of its own,
    // which keeps "Thereafter" from matching "reafter". Names with nothing left match nothing, not
    // even themselves.
    const Row rows[] = {
        {"The Beatles", "beatles", true},
        {"beatles", "the  BEATLES!", true},
        {"Beatles 1", "Beatles", false},
        {"Thereafter", "reafter", false},
        {"", "", false},
        {"!!", "!!", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + " / " + r.term);
        EXPECT_EQ(CarLibrary::nameMatches(r.name, r.term), r.match);
    }
}

TEST(CarLibrary, StemPlaylistsLeadThePlaylistsAndTheDownloadedOnes) {
    CarRig rig({FakePlex::music("1", 2, 1, 3)});
    const QList<Track> songs = allTracks(rig);
    ASSERT_EQ(songs.size(), 6);
    rig.fake.addPlaylist("Server list", {songs[0].ratingKey.section('~', -1)});
    const StemPlaylist mine = rig.lists->create("Mine", {songs[0], songs[1]}, {});
    const StemPlaylist other = rig.lists->create("Other", {songs[4]}, {});
    rig.lists->create("Empty", {}, {}); // no songs: no row

    // At home: every stem playlist with songs first, then the server's under their own header.
    const auto lists = open(rig, "tab:playlists");
    ASSERT_EQ(lists.size(), 3);
    // The order of the two stem playlists isn't fixed here, only that they come before the
    // server's, so their ids are sorted before comparing.
    QStringList stemRows = ids(lists).mid(0, 2);
    stemRows.sort();
    QStringList expected{"stemplaylist:" + mine.id, "stemplaylist:" + other.id};
    expected.sort();
    EXPECT_EQ(stemRows, expected);
    for (const CarItem &r : lists.mid(0, 2)) {
        EXPECT_EQ(r.group, "Stem Playlists");
        EXPECT_EQ(r.subtitle, r.title == "Mine" ? "2 songs" : "1 song");
    }
    EXPECT_EQ(lists[2].title, "Server list");
    EXPECT_EQ(lists[2].group, "Plex Playlists");

    // Downloads: only the stem playlists holding a downloaded song.
    rig.download({songs[1]});
    const auto downloaded = open(rig, "dl:playlists");
    ASSERT_FALSE(downloaded.isEmpty());
    EXPECT_EQ(downloaded[0].id, "stemplaylist:" + mine.id);
    EXPECT_FALSE(ids(downloaded).contains("stemplaylist:" + other.id));
    EXPECT_FALSE(titles(downloaded).contains("Server list")); // its one song is not downloaded
}

TEST(CarLibrary, DownloadedAlbumsAndArtists) {
    CarRig rig({FakePlex::music("1", 3, 1, 2)});
    const QList<Track> songs = allTracks(rig);
    ASSERT_EQ(songs.size(), 6);
    // One song of two of the three albums (each album has its own artist here).
    QList<Track> picked;
    QSet<QString> albums;
    // Takes the first song met of each of the first two albums. The third album stays out, and
    // each chosen album has a song that isn't downloaded.
    for (const Track &t : songs)
        if (albums.size() < 2 && !albums.contains(*t.albumKey)) {
            albums.insert(*t.albumKey);
            picked << t;
        }
    rig.download(picked);

    const auto albumRows = open(rig, "dl:albums");
    ASSERT_EQ(albumRows.size(), 2);
    QStringList albumTitles = titles(albumRows), sorted = albumTitles;
    // Sorted without regard to letter case, the same rule the rows are expected to follow.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    EXPECT_EQ(albumTitles, sorted); // by title
    for (const CarItem &r : albumRows) {
        EXPECT_TRUE(r.id.startsWith("dlalbum:")) << r.id.toStdString();
        // Takes all that follows the first colon, so a key that contains a colon would be compared
        // whole.
        EXPECT_TRUE(albums.contains(r.id.section(':', 1))) << r.id.toStdString();
        // The album opens its downloaded songs only.
        EXPECT_EQ(open(rig, r.id).size(), 1) << r.id.toStdString();
    }

    const auto artistRows = open(rig, "dl:artists");
    ASSERT_EQ(artistRows.size(), 2);
    QSet<QString> artistKeys;
    for (const Track &t : picked)
        artistKeys.insert(*t.artistKey);
    for (const CarItem &r : artistRows) {
        EXPECT_TRUE(r.id.startsWith("dlartist:")) << r.id.toStdString();
        EXPECT_TRUE(artistKeys.contains(r.id.section(':', 1))) << r.id.toStdString();
        // Artist rows show the letter their name is filed under instead of a picture.
        EXPECT_EQ(r.art, CarItem::Art::letter(CarTree::letterOf(r.title)));
    }
}

TEST(CarLibrary, SearchListsHomeAndAway) {
    CarRig rig({FakePlex::music("1", 2, 1, 3)});
    const QList<Track> songs = allTracks(rig);
    const QString artist = songs[0].artistKey->section('~', -1);
    const QString album = songs[0].albumKey->section('~', -1);
    const QString song = songs[1].ratingKey.section('~', -1);
    rig.peer.route("GET", "/hubs/search", [&](const FakeRequest &req) {
        if (req.query.queryItemValue("query") == "Glow")
            return hubs(rig.fake, {{song, "Glow"}, {artist, "Glow Band"}, {album, "Glowing"}});
        return hubs(rig.fake, {});
    });
    // At home: the server's songs, then artists and albums, each under its header.
    const auto rows = rig.run(rig.library->searchItems("Glow"));
    // Notes each header the first time it appears. The fake answer has its hubs in no set order,
    // so the order checked here is the one `searchItems` makes.
    QStringList groups;
    for (const CarItem &r : rows)
        if (r.group && !groups.contains(*r.group))
            groups << *r.group;
    EXPECT_EQ(groups, (QStringList{"Songs", "Artists", "Albums"}));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows[0].playable);
    EXPECT_EQ(rows[0].title, "Glow");

    // Away: the downloaded songs that match, nothing from the server.
    QList<Track> mine = songs.mid(0, 3);
    // The new title has the word at its end and in lower case, so a match shows that the search
    // looks inside titles. The server's "Glow" was only a title in its answer and is not among the
    // downloads.
    mine[2].title = "Afterglow";
    rig.download(mine);
    rig.home = false;
    // Counted beforehand because the search at home has already made requests; an equal number
    // afterwards proves that the search away made none.
    const int asked = rig.asked("/hubs/search");
    const auto away = rig.run(rig.library->searchItems("glow"));
    EXPECT_EQ(rig.asked("/hubs/search"), asked);
    ASSERT_EQ(away.size(), 1);
    EXPECT_EQ(away[0].title, "Afterglow");
    EXPECT_EQ(away[0].group, "Downloaded songs");
    EXPECT_TRUE(away[0].playable);
}
