/*
 * Checks how the Downloads manager keeps its records and groups on disk, fetches songs into pinned
 * cache entries and recovers from failures. The fixture owns the fake servers, the settings, the
 * cache and the manager, dl; make() builds the manager over appDir(), so a test writes
 * downloads.json and download-groups.json before calling it. Work then goes on in the background:
 * tests wait with settle() or spinUntil() for a download to end and with waitForWrites() before
 * they read a file back. Resetting dl and calling make() again plays the next launch. The last
 * test runs this same program as a child process and kills it halfway through a download.
 */
#include "Cache/CacheMeta.h"
#include "Downloads/CacheKeys.h"
#include "Downloads/DownloadsFixture.h"
#include "support/FileSizeLimit.h"

namespace {

// Keeps the file's order and gives one entry per element: an element without a track yields an
// empty string, so positions still match the array.
QStringList fileKeys(const QJsonArray &array) {
    QStringList out;
    for (const QJsonValue &v : array)
        out << v.toObject().value("track").toObject().value("ratingKey").toString();
    return out;
}

// Bytes that are not JSON, or not an array, give an empty array. Tests that poll a file can
// therefore call this at any moment and simply try again.
QJsonArray parsed(const QByteArray &bytes) { return QJsonDocument::fromJson(bytes).array(); }

// Builds one record as text. The rest is pasted in unparsed as further members, without braces or
// a leading comma, which lets a test give a member a type that the manager itself would not write.
QByteArray recordJson(const Track &t, const QByteArray &rest) {
    QByteArray track = QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact);
    return "{\"track\":" + track + (rest.isEmpty() ? QByteArray() : "," + rest) + "}";
}

} // namespace

// ---- records and groups

TEST_F(DownloadsFixture, RecordsFileReadsLenientlyAndWritesOldestFirst) {
    const Track a = plain(1), b = plain(2), c = plain(3), d = plain(4);
    // Mixes the odd forms on purpose: flags as texts and numbers, times as text and fraction, a
    // bare number and an object without a track between the records, and track a listed twice with
    // different keys.
    writeFile("downloads.json", "[" + recordJson(a, "\"keys\":[\"k1\"],\"stems\":\"true\",\"done\":1,\"added\":5000") +
                                    "," + recordJson(b, "\"done\":true,\"error\":404") + ",7,{\"keys\":[]}," +
                                    recordJson(c, "\"stems\":1,\"done\":true,\"added\":\"3000\"") + "," +
                                    recordJson(a, "\"keys\":[\"k2\"],\"stems\":true,\"done\":true,\"added\":6000") +
                                    "," + recordJson(d, "\"keys\":[\"k3\",4],\"done\":\"1\",\"added\":2000.9") + "]");
    // A well-formed empty list, so that this test is about the records file alone.
    writeFile("download-groups.json", "[]");
    Downloads &m = make();

    struct Row {
        Track track;
        QStringList keys;
        bool stems;
        std::optional<QString> error;
        qint64 added;
    };
    const Row rows[] = {
        {a, {"k2"}, true, std::nullopt, 6000},    // the later record of the same track wins
        {b, {}, false, QStringLiteral("404"), 0}, // no "keys", integer error, no "added"
        {c, {}, true, std::nullopt, 3000},        // 1 and a numeric text
        {d, {}, false, std::nullopt, 2000},       // a number cut toward zero; keys with a number: none
    };
    ASSERT_EQ(m.records().size(), 4); // the number and the object without a track are skipped
    for (const Row &r : rows) {
        SCOPED_TRACE(r.track.ratingKey.toStdString());
        // value() gives a default record for an unknown key, so a lost record shows up in the
        // track comparison below.
        const DownloadRecord got = m.records().value(r.track.ratingKey);
        EXPECT_EQ(got.track, r.track);
        EXPECT_EQ(got.keys, r.keys);
        EXPECT_EQ(got.stems, r.stems);
        EXPECT_TRUE(got.done || got.error);
        EXPECT_EQ(got.error, r.error);
        EXPECT_EQ(got.added, r.added);
    }

    // The next change writes every record, the one without "added" first, no "error" member when none.
    m.remove({plain(99)});
    // Track 99 has no record, yet removing it still leads to a rewrite. The file is complete only
    // after this wait.
    m.waitForWrites();
    const QJsonArray written = parsed(readFile("downloads.json"));
    // The added values in order are 0, 2000, 3000 and 6000, which gives b, d, c, a.
    EXPECT_EQ(fileKeys(written), (QStringList{b.ratingKey, d.ratingKey, c.ratingKey, a.ratingKey}));
    // toString() is empty for a JSON number, so this also shows that the integer 404 from the
    // input was written back as text.
    EXPECT_EQ(written[0].toObject().value("error").toString(), "404");
    EXPECT_FALSE(written[1].toObject().contains("error"));
    // QJsonObject lists its keys sorted, so this compares the set of members and not the order
    // they have in the file.
    EXPECT_EQ(written[3].toObject().keys(), (QStringList{"added", "done", "keys", "stems", "track"}));
}

TEST_F(DownloadsFixture, UnreadableGroupsFileIsKeptAsideAndAlbumGroupsRebuilt) {
    // Sets disc and number freely, either of them possibly absent, as these two decide the order
    // inside a rebuilt album group.
    auto onAlbum = [](int n, const QString &album, std::optional<qint64> disc, std::optional<qint64> index) {
        Track t = plain(n, album);
        t.disc = disc;
        t.index = index;
        return t;
    };
    writeFile("downloads.json", "[" + recordJson(onAlbum(1, "s1~A", 2, 1), "\"done\":true,\"added\":4000") + "," +
                                    recordJson(onAlbum(2, "s1~A", 1, 3), "\"done\":true,\"added\":3000") + "," +
                                    recordJson(onAlbum(3, "s1~A", std::nullopt, 9), "\"done\":true,\"added\":5000") +
                                    "," + recordJson(onAlbum(4, "s1~B", 1, 1), "\"done\":true,\"added\":1000") + "," +
                                    recordJson(plain(5), "\"done\":true,\"added\":500") + "]");
    // The one group in it is complete and only the closing bracket is missing. Its title "T"
    // differs from the one the tracks carry, so the title check below tells a rebuilt group from a
    // salvaged one.
    const QByteArray broken =
        R"([{"kind":"album","key":"s1~A","title":"T","thumb":"x","trackKeys":[],"added":1})"; // cut short
    writeFile("download-groups.json", broken);
    Downloads &m = make();
    m.waitForWrites();

    EXPECT_FALSE(m.groupsLoaded());
    // The copy's name ends in a time stamp, so it is looked up by pattern; the expression below
    // then pins the exact form, eight digits, a dash and six digits.
    const QStringList asides = QDir(appDir()).entryList({"download-groups.json.bad-*"}, QDir::Files);
    ASSERT_EQ(asides.size(), 1);
    EXPECT_TRUE(QRegularExpression("^download-groups\\.json\\.bad-\\d{8}-\\d{6}$").match(asides[0]).hasMatch());
    QFile aside(QDir(appDir()).filePath(asides[0]));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The copy must hold the broken bytes unchanged, so that nothing the listener had is lost by
    // the rebuild.
    EXPECT_EQ(aside.readAll(), broken);

    const auto a = m.group(DownloadGroup::Kind::album, "s1~A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id(), "album:s1~A");
    // The pairs of disc and number are (0, 9) for track 3, (1, 3) for track 2 and (2, 1) for track
    // 1.
    EXPECT_EQ(a->trackKeys, (QStringList{"s1~3", "s1~2", "s1~1"})); // disc (none = 0), then number
    // The group takes the earliest time among its tracks: the smallest of 4000, 3000 and 5000.
    EXPECT_EQ(a->added, 3000);
    EXPECT_EQ(a->title, "Album s1~A");
    EXPECT_EQ(a->subtitle, "Artist");
    EXPECT_EQ(m.groups().size(), 2); // the track without an album stays loose
    EXPECT_EQ(m.looseRecords().size(), 1);

    // The rebuilt file reads strictly at the next launch, oldest first, without "thumb" when none.
    const QJsonArray written = parsed(readFile("download-groups.json"));
    ASSERT_EQ(written.size(), 2);
    // Album B comes first, as its only track was added at 1000 and album A counts as added at
    // 3000.
    EXPECT_EQ(written[0].toObject().value("key").toString(), "s1~B");
    EXPECT_FALSE(written[0].toObject().contains("thumb"));
    // The first manager must be gone before the second one reads the same folder.
    dl.reset();
    EXPECT_TRUE(make().groupsLoaded());
    EXPECT_EQ(dl->groups().size(), 2);
    // Still the one copy from the first launch: a file that reads well is not set aside.
    EXPECT_EQ(QDir(appDir()).entryList({"download-groups.json.bad-*"}, QDir::Files).size(), 1);
}

// A full disk refuses the rewrite of either file: the old file stays whole, the log says so once, and the
// write is tried again until there is room.
TEST_F(DownloadsFixture, AWriteTheDiskRefusesIsLoggedAndTriedAgain) {
    constexpr qint64 room = 600 * 1024; // enough for the log's lines, not for either file
    QByteArray records = "[";
    // Grows the file to more than 700 KiB, 100 KiB above the limit, so that it stays too large
    // after one track is removed. The long titles keep the number of records small.
    for (int i = 1; records.size() <= room + 100 * 1024; ++i) {
        Track t = plain(i);
        t.title = QString(400, u'x');
        records += (i > 1 ? "," : "") + recordJson(t, "\"done\":true,\"added\":" + QByteArray::number(i));
    }
    records += "]";
    // The title of the "big" group alone exceeds the limit, so removing "small" still leaves a
    // file that cannot be written. One group left in the file is then the sign of a successful
    // rewrite.
    const QByteArray groups =
        R"([{"kind":"album","key":"big","title":")" + QByteArray(room + 100 * 1024, 't') +
        R"(","subtitle":"","trackKeys":[],"added":1},)" +
        R"({"kind":"album","key":"small","title":"S","subtitle":"","trackKeys":["s1~1"],"added":2}])";
    // Each row names a file, a change that makes the manager rewrite it and a test that tells the
    // new content from the old.
    const struct {
        const char *file;
        std::function<void(Downloads &)> change;
        std::function<bool(const QJsonArray &)> changed;
    } rows[] = {
        {"downloads.json", [](Downloads &m) { m.remove({plain(2)}); },
         [](const QJsonArray &a) { return !a.isEmpty() && !fileKeys(a).contains("s1~2"); }},
        {"download-groups.json", [](Downloads &m) { m.removeGroup("album:small"); },
         [](const QJsonArray &a) { return a.size() == 1; }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        // The manager goes before its folder is deleted, so that it cannot write into the fresh
        // one. Each row then starts from the same two files.
        dl.reset();
        QDir(appDir()).removeRecursively();
        writeFile("downloads.json", records);
        writeFile("download-groups.json", groups);
        Downloads &m = make();
        // Lets any write from start-up finish first, so that the bytes taken as the old file are
        // the settled ones.
        m.waitForWrites();
        const QByteArray before = readFile(row.file);
        ASSERT_FALSE(before.isEmpty());
        // Remembers where the log ends now, so that the counts below see only the lines this row
        // caused.
        const qint64 logAt = testutil::logSize();
        {
            // The limit holds for this block only. Its end gives the room back, and the wait after
            // it needs no further change: the manager's own retry must write the file.
            testutil::FileSizeLimit full(room);
            ASSERT_TRUE(full.ok());
            row.change(m);
            m.waitForWrites(); // one try
            EXPECT_EQ(readFile(row.file), before) << "the old file stays whole";
        }
        ASSERT_TRUE(testutil::holdUntil([&] { return row.changed(parsed(readFile(row.file))); }))
            << "written once there is room";
        const QString log = testutil::logSince(logAt);
        // Exactly one line, however many tries were refused before there was room.
        EXPECT_EQ(log.count(QStringLiteral("cannot write ") + row.file), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QString(row.file) + QStringLiteral(" written again after"))) << log.toStdString();
    }
}

TEST_F(DownloadsFixture, GroupsFileReadsEachGroupLeniently) {
    const QByteArray good =
        R"({"kind":"playlist","key":"s1~9","title":"T","subtitle":"S","trackKeys":["s1~1"],"added":7})";
    // A row gives the file's content and what must come of it: whether it counts as loaded, how
    // many groups remain and how many copies are set aside.
    struct Row {
        const char *name;
        QByteArray file;
        bool loads;
        int groups;
        int asides; // a copy of the listener's file whenever part of it is not kept
        std::function<void(Downloads &)> check;
    };
    // Looks up the group with the key "1" that several rows add. value() would hide a missing
    // group behind a default one, so the row's group count has to vouch for it.
    const auto other = [](Downloads &m) { return m.groups().value("album:1"); }; // the row counts it
    // A group skipped for its unknown kind or missing key costs one copy of the file. A repeated
    // id, or a member that falls back to its default, costs none.
    const Row rows[] = {
        {"well formed, first of one id wins",
         "[" + good +
             R"(,{"kind":"playlist","key":"s1~9","title":"Later","subtitle":"","trackKeys":[],"added":1},{"kind":"stemPlaylist","key":"abc","title":"","subtitle":"","thumb":"t","trackKeys":[],"added":2}])",
         true, 2, 0,
         [](Downloads &m) {
             EXPECT_EQ(m.groups().value("playlist:s1~9").title, "T");
             EXPECT_EQ(m.group(DownloadGroup::Kind::stemPlaylist, "abc")->thumb, "t");
             // An id joins kind and key, so an album with the playlist's key is a different group
             // and is not found.
             EXPECT_FALSE(m.group(DownloadGroup::Kind::album, "s1~9"));
         }},
        {"a null thumb is no thumb",
         "[" + good +
             R"(,{"kind":"album","key":"1","title":"A","subtitle":"B","thumb":null,"trackKeys":["s1~2"],"added":3}])",
         true, 2, 0,
         [&](Downloads &m) {
             EXPECT_FALSE(other(m).thumb);
             EXPECT_EQ(other(m).trackKeys, QStringList{"s1~2"});
         }},
        {"an unknown kind skips that group only",
         "[" + good + R"(,{"kind":"genre","key":"1","title":"","subtitle":"","trackKeys":[],"added":1}])", true, 1, 1,
         [](Downloads &m) { EXPECT_EQ(m.groups().value("playlist:s1~9").trackKeys, QStringList{"s1~1"}); }},
        {"a group without a key is skipped",
         "[" + good + R"(,{"kind":"album","title":"","subtitle":"","trackKeys":[],"added":1}])",
         true,
         1,
         1,
         {}},
        {"fractional added is cut toward zero",
         R"([{"kind":"album","key":"1","title":"","subtitle":"","trackKeys":[],"added":1.5}])", true, 1, 0,
         [&](Downloads &m) { EXPECT_EQ(other(m).added, 1); }},
        {"a number among the track keys: no keys",
         R"([{"kind":"album","key":"1","title":"","subtitle":"","trackKeys":["s1~1",1],"added":1}])", true, 1, 0,
         [&](Downloads &m) { EXPECT_TRUE(other(m).trackKeys.isEmpty()); }},
        {"missing members take their defaults", R"([{"kind":"album","key":"1"}])", true, 1, 0,
         [&](Downloads &m) {
             EXPECT_EQ(other(m).title, "");
             EXPECT_EQ(other(m).subtitle, "");
             EXPECT_EQ(other(m).added, 0);
         }},
        {"not an array", "{}", false, 0, 1, {}},
        {"not JSON", "[{", false, 0, 1, {}},
        {"missing", QByteArray(), false, 0, 0, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        dl.reset();
        // Also clears the copies left by the row before, which would otherwise be counted for this
        // one.
        QDir(appDir()).removeRecursively();
        // A null array stands for no file at all: the folder is made but left empty. An empty
        // array that is not null would be written as an empty file.
        if (!r.file.isNull())
            writeFile("download-groups.json", r.file);
        else
            QDir().mkpath(appDir());
        Downloads &m = make();
        m.waitForWrites();
        EXPECT_EQ(m.groupsLoaded(), r.loads);
        EXPECT_EQ(m.groups().size(), r.groups);
        EXPECT_EQ(QDir(appDir()).entryList({"download-groups.json.bad-*"}, QDir::Files).size(), r.asides);
        // Rows with {} hold an empty function, and calling one would throw.
        if (r.check)
            r.check(m);
    }
}

// ---- the manager

TEST_F(DownloadsFixture, ProgressAndFailureTexts) {
    struct Row {
        int index, count;
        qint64 present, total;
        float share;
    };
    // The share is (index + present / total) / count: (2 + 50 / 100) / 4 = 0.625. With a total of
    // 0 or -1 the current file adds nothing, so the second row is 2 / 4 = 0.5.
    const Row rows[] = {
        {2, 4, 50, 100, 0.625f}, // the third of four stems half done
        {2, 4, 50, 0, 0.5f},     // unknown length: nothing for that file yet
        {0, 1, 100, 100, 1.0f},
        {0, 3, 0, -1, 0.0f},
    };
    for (const Row &r : rows)
        EXPECT_FLOAT_EQ(Downloads::share(r.index, r.count, r.present, r.total), r.share);
    EXPECT_EQ(Downloads::failureText(QString()), "Download failed");
    EXPECT_EQ(Downloads::failureText("HTTP 500 fetching media"), "HTTP 500 fetching media");
}

TEST_F(DownloadsFixture, DownloadsStemsOrTheOriginalIntoPinnedEntriesThatPlayWithoutServers) {
    // Four stems of uneven sizes, one of them a single byte, so that both large and tiny files go
    // through the cache.
    const QList<Served> stemFiles = stemSong(1, {200000, 70000, 1, 150000});
    stemSong(2, {}); // an entry without stem files
    QByteArray original;
    const Track withStems = stemTrack(1), empty = stemTrack(2), noStems = originalTrack(7, 300000, &original);
    // A track for which there is nothing to fetch; it must end with an error text of its own and
    // not stay queued.
    Track noPart = plain(8);
    Downloads &m = make();
    std::vector<bool> holds;
    // Records each call of the hook, so that the test can check the order and the number of
    // changes and not just the last state.
    m.setBackgroundHold([&](bool on) { holds.push_back(on); });
    m.download({withStems, empty, noStems, noPart, withStems});
    // Four songs queued (one listed twice); on a busy machine a worker may already have ended one.
    EXPECT_LE(m.progress().size(), 4);
    for (const Track &t : {withStems, empty, noStems, noPart})
        ASSERT_TRUE(settle(t.ratingKey)) << t.ratingKey.toStdString();
    m.waitForWrites();

    const DownloadRecord stemRec = rec(withStems.ratingKey);
    EXPECT_TRUE(stemRec.done);
    EXPECT_TRUE(stemRec.stems);
    ASSERT_EQ(stemRec.keys.size(), 4);
    const StemEntry entry = *stems->find(withStems);
    // The quality is part of a stem's cache key. The test derives it the way the player's key
    // needs it, since a download under another key would not be found when playing.
    const StemQuality quality = stems->effectiveQuality(settings->stemQuality());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stemRec.keys[i], CacheKeys::stem(entry, entry.stems[i], quality)); // the player's key
        EXPECT_TRUE(stemRec.keys[i].endsWith("|Lossless"));
        // Compared with a JSON true: a missing member is undefined and would not pass as pinned.
        EXPECT_EQ(metaOf(stemRec.keys[i]).value("pinned"), QJsonValue(true));
        EXPECT_TRUE(cache->isComplete(stemRec.keys[i]));
    }
    const DownloadRecord emptyRec = rec(empty.ratingKey);
    EXPECT_TRUE(emptyRec.done);
    EXPECT_TRUE(emptyRec.stems);
    EXPECT_TRUE(emptyRec.keys.isEmpty());
    EXPECT_EQ(stemFake.count("/file/A/B/2"), 0);

    const DownloadRecord origRec = rec(noStems.ratingKey);
    EXPECT_TRUE(origRec.done);
    EXPECT_FALSE(origRec.stems);
    EXPECT_EQ(origRec.keys, QStringList{CacheKeys::plex(noStems)});
    EXPECT_EQ(metaOf(origRec.keys[0]).value("pinned"), QJsonValue(true));

    EXPECT_EQ(rec(noPart.ratingKey).error, "No file on the server");
    EXPECT_FALSE(rec(noPart.ratingKey).done);
    EXPECT_TRUE(m.progress().isEmpty());
    EXPECT_EQ(holds, (std::vector<bool>{true, false})); // held from the first queued until the last ended

    // The files on disk equal the served ones with both servers gone and a fresh cache.
    dl.reset();
    stemFake.peer().stop();
    plexPeer.stop();
    // A new cache object over the same folder has nothing in memory, so the bytes compared below
    // must come from the files on disk.
    cache.reset();
    makeCache();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cachedBytes(stemRec.keys[i]), stemFiles[i].bytes) << i;
    EXPECT_EQ(cachedBytes(origRec.keys[0]), original);
}

TEST_F(DownloadsFixture, WifiOnlyWaitsOnAMeteredNetworkAndStartsOnceTurnedOff) {
    stemSong(1, {4000});
    stemSong(2, {4000});
    net->apply({true, true, false}); // metered; "downloadsWifiOnly" is not stored, so it counts as on
    // Makes sure that the default is what is tested: a stored value would make this another case.
    ASSERT_TRUE(settings->value("downloadsWifiOnly").isUndefined());
    Downloads &m = make();
    m.setWifiRecheckMs(3'600'000); // only a change wakes a held download within the test's patience
    m.download({stemTrack(1), stemTrack(2)});
    testutil::spinFor(300);
    EXPECT_FALSE(rec("s1~1").done);
    // The default of -1 tells a download that is queued at zero from one that is not queued at
    // all.
    EXPECT_FLOAT_EQ(m.progress().value("s1~1", -1), 0.0f);
    EXPECT_EQ(stemFake.count("/file/A/B/1/vocals.flac"), 0);

    // Removing a waiting download ends its wait without an error.
    m.remove({stemTrack(2)});
    // The record goes with the removal, but the waiting run ends a little later, so its progress
    // entry is polled for.
    EXPECT_TRUE(testutil::spinUntil([&] { return !m.progress().contains("s1~2"); }));
    EXPECT_FALSE(m.records().contains("s1~2"));

    // With the recheck an hour away, the change of this setting is the only thing left that can
    // start the download in time.
    settings->setDownloadsWifiOnly(false);
    ASSERT_TRUE(settle("s1~1")) << "the change of the rule did not wake the download";
    EXPECT_TRUE(rec("s1~1").done);
    EXPECT_FALSE(rec("s1~1").error);
}

TEST_F(DownloadsFixture, OfflineWithTheRuleOffFailsWithTheCacheTextUnlessComplete) {
    stemSong(1, {5000});
    stemSong(2, {5000});
    // With the rule on, an offline download would wait for Wi-Fi; with it off, it goes to the
    // cache at once and fails or succeeds there.
    settings->setDownloadsWifiOnly(false);
    Downloads &m = make();
    m.download({stemTrack(1)});
    ASSERT_TRUE(settle("s1~1"));
    ASSERT_TRUE(rec("s1~1").done);
    m.remove({stemTrack(1)}); // unpinned, still complete in the cache

    // From here on neither song can be fetched. Song 1 succeeds because its files are still
    // complete in the cache, song 2 has none and must fail.
    stemFake.peer().stop();
    net->apply({false, false, false});
    m.download({stemTrack(1), stemTrack(2)});
    ASSERT_TRUE(settle("s1~1"));
    ASSERT_TRUE(settle("s1~2"));
    EXPECT_TRUE(rec("s1~1").done);
    EXPECT_FALSE(rec("s1~1").error);
    const QString error = rec("s1~2").error.value_or(QString());
    EXPECT_FALSE(rec("s1~2").done);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, "Download failed");
    EXPECT_TRUE(error.contains("127.0.0.1")) << error.toStdString(); // the cache's text names the host
    EXPECT_FALSE(error.contains("token"));
}

TEST_F(DownloadsFixture, RemovingARunningDownloadLeavesNothingPinned) {
    // Two stems of 3,000,000 bytes at 2,000,000 a second take three seconds, long enough to remove
    // the download while it runs.
    stemSong(1, {3000000, 3000000}, 2000000); // about three seconds
    settings->setDownloadsWifiOnly(false);
    Downloads &m = make();
    m.download({stemTrack(1)});
    // Waits until both keys are planned and bytes are flowing. By Downloads::share, 0.05 of two
    // stems is 300,000 bytes of the first one.
    ASSERT_TRUE(testutil::spinUntil([&] { return rec("s1~1").keys.size() == 2 && m.progressOf("s1~1") > 0.05; }))
        << rec("s1~1").keys.size() << " " << m.progressOf("s1~1") << " " << rec("s1~1").error.value_or("").toStdString()
        << rec("s1~1").done;
    // Copied now, because the record that holds the keys disappears with the removal.
    const QStringList plan = rec("s1~1").keys;
    m.remove({stemTrack(1)});
    ASSERT_TRUE(testutil::spinUntil([&] { return m.progress().isEmpty(); }));
    testutil::spinFor(300); // the run ends at its next check
    m.waitForWrites();
    // Trims run in the background too, so the catalog is read only after they have ended.
    cache->waitForTrims();
    const auto catalog = cache->catalog();
    for (const QString &k : plan) {
        const auto it = catalog.find(MediaCache::idFor(k));
        // Either outcome is right: the entry is gone, or it is an ordinary unpinned one that the
        // cache may drop later.
        EXPECT_TRUE(it == catalog.end() || !it->second.pinned) << k.toStdString();
        if (!metaOf(k).isEmpty()) {
            EXPECT_EQ(metaOf(k).value("pinned"), QJsonValue(false)) << k.toStdString();
        }
    }
    EXPECT_TRUE(m.records().isEmpty());
}

TEST_F(DownloadsFixture, LaunchResumesUnfinishedDownloadsAndRetryFailedQueuesTheFailed) {
    stemSong(1, {3000});
    stemSong(2, {3000});
    stemSong(3, {3000});
    settings->setDownloadsWifiOnly(false);
    // One record of each state: unfinished, done and failed. Only the first may be queued at
    // launch.
    writeFile("downloads.json", "[" + recordJson(stemTrack(1), "\"added\":1000") + "," +
                                    recordJson(stemTrack(2), "\"done\":true,\"added\":2000") + "," +
                                    recordJson(stemTrack(3), "\"error\":\"HTTP 500\",\"added\":3000") + "]");
    writeFile("download-groups.json", "[]");
    Downloads &m = make();
    std::vector<bool> holds;
    // The hook is set after the manager has queued its work, and it must still hear of the hold
    // already taken.
    m.setBackgroundHold([&](bool on) { holds.push_back(on); });
    EXPECT_EQ(holds, std::vector<bool>{true});           // taken by the start-up queueing
    EXPECT_EQ(m.progress().keys(), QStringList{"s1~1"}); // done and failed stay
    ASSERT_TRUE(settle("s1~1"));
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rec("s1~1").done);
    EXPECT_EQ(stemFake.count("/file/A/B/2/vocals.flac"), 0);
    EXPECT_EQ(rec("s1~3").error, "HTTP 500");

    // Clears the error and queues the track before returning, so both can be checked without
    // waiting.
    m.retryFailed();
    EXPECT_FALSE(rec("s1~3").error);
    EXPECT_TRUE(m.progress().contains("s1~3"));
    ASSERT_TRUE(settle("s1~3"));
    EXPECT_TRUE(rec("s1~3").done);
    EXPECT_EQ(rec("s1~3").added, 3000); // a retry keeps the record
}

// ---- group operations

TEST_F(DownloadsFixture, GroupsFollowTheirTracks) {
    for (int n = 1; n <= 5; ++n)
        stemSong(n, {2000});
    settings->setDownloadsWifiOnly(false);
    Downloads &m = make();
    // The title repeats the key; what matters here is kind, key and the time added.
    auto group = [](DownloadGroup::Kind kind, const QString &key, qint64 added) {
        DownloadGroup g;
        g.kind = kind;
        g.key = key;
        g.title = key;
        g.added = added;
        return g;
    };
    const auto all = [&](std::initializer_list<int> ns) {
        QList<Track> out;
        for (int n : ns)
            out << stemTrack(n);
        return out;
    };
    // Holds at once when nothing is queued, so it shows that work has ended, not that there was
    // any.
    auto settleAll = [&] { return testutil::spinUntil([&] { return m.progress().isEmpty(); }); };

    // Track 3 is in both groups and track 5 in none. The steps below rest on this sharing: a
    // record stays as long as some group lists it.
    m.download(group(DownloadGroup::Kind::playlist, "s1~p", 100), all({1, 2, 3}));
    m.download(group(DownloadGroup::Kind::album, "s1~al", 200), all({3, 4}));
    m.download({stemTrack(5)});
    ASSERT_TRUE(settleAll());
    // Remembered while the record exists, because the pin is checked again after the track has
    // been dropped.
    const QString key2 = rec("s1~2").keys.value(0);
    EXPECT_EQ(metaOf(key2).value("pinned"), QJsonValue(true));
    EXPECT_EQ(m.looseRecords().size(), 1);
    EXPECT_EQ(m.looseRecords().value(0).track.ratingKey, "s1~5");

    // One fewer track (and one the album also lists): the dropped one goes, the shared one stays.
    m.download(group(DownloadGroup::Kind::playlist, "s1~p", 999), all({1}));
    m.waitForWrites();
    // Downloading a known group again replaces its tracks but keeps its first time: 100 and not
    // the 999 passed in.
    EXPECT_EQ(m.group(DownloadGroup::Kind::playlist, "s1~p")->added, 100);
    EXPECT_EQ(m.group(DownloadGroup::Kind::playlist, "s1~p")->trackKeys, QStringList{"s1~1"});
    EXPECT_FALSE(m.records().contains("s1~2"));
    EXPECT_TRUE(m.records().contains("s1~3"));
    EXPECT_EQ(metaOf(key2).value("pinned"), QJsonValue(false));

    // Everything done already: nothing queued.
    const qint64 added4 = rec("s1~4").added;
    m.download(group(DownloadGroup::Kind::album, "s1~al", 300), all({3, 4}));
    EXPECT_TRUE(m.progress().isEmpty());
    EXPECT_EQ(rec("s1~4").added, added4);

    // An artist group sharing track 4 with the album: removing it keeps 4, drops its own.
    m.download(group(DownloadGroup::Kind::artist, "s1~ar", 400), all({4, 2}));
    ASSERT_TRUE(settleAll());
    m.removeGroup("artist:s1~ar");
    m.waitForWrites();
    // The album still lists track 4, while track 2 was in the artist group alone since the
    // playlist dropped it.
    EXPECT_TRUE(m.records().contains("s1~4"));
    EXPECT_FALSE(m.records().contains("s1~2"));
    EXPECT_FALSE(m.group(DownloadGroup::Kind::artist, "s1~ar"));
    m.removeGroup("artist:nothing"); // unknown: no change

    const QJsonArray groupsFile = parsed(readFile("download-groups.json"));
    ASSERT_EQ(groupsFile.size(), 2);
    // Written oldest first: the playlist has 100 and the album 200.
    EXPECT_EQ(groupsFile[0].toObject().value("kind").toString(), "playlist");
    EXPECT_EQ(groupsFile[1].toObject().value("kind").toString(), "album");
}

TEST_F(DownloadsFixture, AFailedTrackIsQueuedAgainWithANewAdded) {
    stemSong(1, {2000});
    settings->setDownloadsWifiOnly(false);
    writeFile("downloads.json", "[" + recordJson(stemTrack(1), "\"error\":\"gone\",\"added\":1000") + "]");
    Downloads &m = make();
    EXPECT_TRUE(m.progress().isEmpty());
    m.download({stemTrack(1)});
    // Downloading a failed track afresh replaces the time, unlike retryFailed(), which keeps it.
    EXPECT_GT(rec("s1~1").added, 1000);
    EXPECT_FALSE(rec("s1~1").error);
    EXPECT_TRUE(m.progress().contains("s1~1"));
    ASSERT_TRUE(settle("s1~1"));
    EXPECT_TRUE(rec("s1~1").done);
}

TEST_F(DownloadsFixture, UpdateAndRefreshFollowTheServer) {
    const QStringList songs = fakePlex->trackKeys("1").mid(0, 3);
    const QString list = fakePlex->addPlaylist("Mix", songs);
    QStringList tagged;
    QByteArray records = "[";
    // The server knows bare keys, while records carry them with the "s1~" prefix. All three are
    // written as done, so no later step has a reason to fetch anything.
    for (const QString &s : songs) {
        Track t = plain(0);
        t.ratingKey = "s1~" + s;
        tagged << t.ratingKey;
        // The opening bracket already counts as one byte, so the comma starts with the second
        // record.
        records += (records.size() > 1 ? "," : "") + recordJson(t, "\"done\":true,\"added\":1000");
    }
    writeFile("downloads.json", records + "]");
    Downloads &m = make();
    DownloadGroup g;
    g.kind = DownloadGroup::Kind::playlist;
    g.key = "s1~" + list;
    g.title = "Mix";
    g.added = 50;
    // The group is stored in the opposite order to the server's, which gives refresh() a
    // difference to correct.
    QList<Track> reversed;
    for (auto it = tagged.crbegin(); it != tagged.crend(); ++it)
        reversed << m.records().value(*it).track;
    m.download(g, reversed);
    EXPECT_TRUE(m.progress().isEmpty());

    // A reordered playlist: stored in the server's order, nothing queued.
    testutil::await(m.refresh());
    EXPECT_EQ(m.groups().value(g.id()).trackKeys, tagged);
    EXPECT_EQ(m.groups().value(g.id()).added, 50);
    EXPECT_TRUE(m.progress().isEmpty());
    EXPECT_EQ(m.records().size(), 3);

    EXPECT_TRUE(testutil::await(m.update(g.id())));
    EXPECT_FALSE(testutil::await(m.update("playlist:s1~none")));

    // A playlist deleted on the server: false, nothing changes.
    DownloadGroup gone = g;
    // Same kind as before, but with a key for which the server has no playlist.
    gone.key = "s1~987654";
    m.download(gone, reversed);
    // A copy of all groups, so that the comparison after the failed update would notice a change
    // in any of them.
    const auto before = m.groups();
    EXPECT_FALSE(testutil::await(m.update(gone.id())));
    EXPECT_EQ(m.groups(), before);
    EXPECT_EQ(m.records().size(), 3);

    // A stem playlist through the provider; a missing one gives nothing.
    DownloadGroup sp;
    sp.kind = DownloadGroup::Kind::stemPlaylist;
    sp.key = "local";
    // Stored with one track while the provider below returns two, so the new size proves that the
    // update took the provider's list.
    m.download(sp, reversed.mid(0, 1));
    // The return type is spelled out because the two returns have different types, a list and
    // nullopt, from which none could be deduced.
    m.setStemPlaylistTracks([&](const QString &id) -> std::optional<QList<Track>> {
        if (id == "local")
            return reversed.mid(0, 2);
        return std::nullopt;
    });
    EXPECT_TRUE(testutil::await(m.update(sp.id())));
    EXPECT_EQ(m.groups().value(sp.id()).trackKeys.size(), 2);
    m.setStemPlaylistTracks([](const QString &) { return std::nullopt; });
    EXPECT_FALSE(testutil::await(m.update(sp.id())));
}

// ---- killed mid-download

namespace {
// The parent sets these two variables for the child: the folder both work in and the address of
// the fake stem server.
const char *killDirVar = "QUAVORA_DOWNLOAD_KILL_DIR";
const char *killStemVar = "QUAVORA_DOWNLOAD_KILL_STEMS";
} // namespace

// The victim: runs in a child process over the parent's folders and fake stem server.
TEST(DownloadsKillChild, Download) {
    // An ordinary run of all tests reaches this one as well. Without the variable there is no
    // parent to kill it, so it has to step aside.
    if (qEnvironmentVariableIsEmpty(killDirVar))
        GTEST_SKIP() << "runs only as the child of KilledMidStemDownloadResumesAtLaunch";
    const QDir dir(qEnvironmentVariable(killDirVar));
    // There is no fixture here, so the process-wide states are set by hand to keep the run
    // independent of the machine.
    AppActivity::setPhone(false);
    AppActivity::setCar(false);
    Connectivity::setFollowSystem(false);
    MemorySecretStore secrets;
    Settings settings(dir.filePath("prefs"), &secrets);
    settings.setStemUrl(qEnvironmentVariable(killStemVar));
    Http http(6, 30, dir.filePath("http"));
    Connectivity net;
    MediaCache cache(dir.filePath("media"), nullptr, [] { return qint64(1) << 32; });
    PlexClient plex(&http, &settings);
    StemServer stems(&http, &settings, dir.path());
    // Declared last because it points to the objects above: C++ destroys locals in reverse order,
    // so the manager goes before they do.
    Downloads m(&settings, &plex, &stems, &cache, &net, dir.filePath("support"));
    m.download({DownloadsFixture::stemTrackOf(1)});
    // Keeps the download running for far longer than the parent needs. Getting past this means
    // that the kill did not come.
    testutil::spinFor(30000);
    FAIL() << "the download should have been killed first";
}

TEST_F(DownloadsFixture, KilledMidStemDownloadResumesAtLaunch) {
    // 1,200,000 bytes at 300,000 a second: the first stem is in after about one second, which
    // leaves some three seconds to kill the child during the second.
    const QList<Served> served = stemSong(1, {300000, 900000}, 300000); // about four seconds
    settings->setDownloadsWifiOnly(false);
    // The child is a separate process and sees only what is on disk, so the Wi-Fi rule must be
    // written out before it starts.
    settings->flush();
    cache.reset(); // the child owns the folders until it dies

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(killDirVar, tmp.path());
    env.insert(killStemVar, stemFake.address());
    child.setProcessEnvironment(env);
    // Starts this same test program again, with a filter that lets only the victim's test run.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DownloadsKillChild.Download")});
    ASSERT_TRUE(child.waitForStarted(testutil::kHangMs));
    // Killed once the plan is on disk and the first stem is in: the second is on its way.
    ASSERT_TRUE(testutil::spinUntil([&] {
        const QJsonArray records = parsed(readFile("downloads.json"));
        if (records.size() != 1 || records[0].toObject().value("keys").toArray().size() != 2)
            return false;
        const QString first = records[0].toObject().value("keys").toArray()[0].toString();
        // Reads the entry's description straight from the folder, since the cache over it belongs
        // to the child for now. The file may be absent or half written, hence the check before it
        // is used.
        const auto meta = CacheMeta::read(QDir(tmp.filePath("media")).filePath(MediaCache::idFor(first) + ".meta"));
        // Each set bit is a block on disk. Five of them cover the 300,000 bytes of the first stem,
        // which means blocks of at least 60,000 and fewer than 75,000 bytes.
        return meta && Bits::fromBase64(meta->bits).count() == 5;
    }));
    child.kill(); // SIGKILL: no close, no final save
    ASSERT_TRUE(child.waitForFinished(testutil::kHangMs));
    const QJsonObject killed = parsed(readFile("downloads.json"))[0].toObject();
    EXPECT_FALSE(killed.value("done").toBool());

    // Only now that the child has ended may the parent open the folders again.
    makeCache();
    Downloads &m = make();
    EXPECT_TRUE(m.progress().contains("s1~1")); // queued again at launch
    ASSERT_TRUE(settle("s1~1"));
    const DownloadRecord r = rec("s1~1");
    EXPECT_TRUE(r.done);
    ASSERT_EQ(r.keys.size(), 2);
    // As in the test of playing without servers: the manager goes before the cache, and the
    // reopened cache has only the files to read from.
    dl.reset();
    stemFake.peer().stop();
    cache.reset();
    makeCache();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(metaOf(r.keys[i]).value("pinned"), QJsonValue(true));
        // Compared inside EXPECT_TRUE, so that a mismatch prints the index and not hundreds of
        // thousands of bytes.
        EXPECT_TRUE(cachedBytes(r.keys[i]) == served[i].bytes) << i; // byte for byte
    }
}
