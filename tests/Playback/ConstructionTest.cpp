/*
 * Builds the player over a temporary directory and checks the state it comes up in, before and
 * after it has files to restore. The tests write settings and JSON files first, since construction
 * reads them, then build a player and compare its getters with what was stored. Reading of stem
 * settings, mixes and saved queues is also tested directly, without a player, to fix what becomes
 * of malformed values. Some effects arrive later than the constructor's return, such as the
 * engine's speed, so those are waited for rather than read at once.
 */
#include "Core/Log.h"
#include "Playback/SavedQueue.h"
#include "PlaybackFixture.h"

#include <QDir>
#include <QRegularExpression>

namespace {
// A JSON document has an object or an array at its root, so a bare value such as 0.5 is tested
// under the key "v". Text that doesn't parse gives an undefined value, not a failure here.
QJsonValue parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object().value("v"); }

// A file that can't be opened reads as an empty string, so comparing with non-empty content also
// proves that the file exists.
QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Construction : PlaybackFixture {
    // The directory is listed afresh on each call, so counts taken before and after another launch
    // can be compared.
    QStringList asides() const { return QDir(tmp.path()).entryList({"song-mixes.json.bad-*"}, QDir::Files); }
};
} // namespace

TEST_F(Construction, FirstLaunch) {
    // Stored before make(), because the player takes its speed from the settings while it is
    // built.
    settings->setPlaybackSpeed(1.25);
    auto &p = make();
    EXPECT_TRUE(p.queue().isEmpty());
    EXPECT_EQ(p.index(), -1);
    EXPECT_FALSE(p.current());
    EXPECT_EQ(p.repeatMode(), RepeatMode::Off);
    EXPECT_FALSE(p.station());
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_FALSE(p.buffering());
    EXPECT_FALSE(p.shuffle());
    EXPECT_FALSE(p.karaoke());
    EXPECT_EQ(p.source(), SourceKind::None);
    EXPECT_TRUE(p.stemNames().isEmpty());
    EXPECT_TRUE(p.mix().isEmpty());
    EXPECT_FALSE(p.waveform());
    EXPECT_EQ(p.durationMs(), 0);
    EXPECT_FALSE(p.message());
    EXPECT_TRUE(p.songMixes().isEmpty());
    EXPECT_DOUBLE_EQ(p.speed(), 1.25);
    // With no restored items the uids start at 1. After a restore they go on past the highest one
    // in the queue, as RestoresTheSavedQueuePaused checks.
    EXPECT_EQ(PlaybackProbe::nextUid(p), 1);
    // -1 means that no session is current: nothing has been opened yet.
    EXPECT_EQ(PlaybackProbe::currentToken(p), -1);
    EXPECT_EQ(enginesBuilt, 1);
    EXPECT_FALSE(session.active());
    // The speed reaches the engine as a command.
    EXPECT_TRUE(testutil::spinUntil([&] { return p.engine()->snapshot().speed == 1.25; }));
}

TEST_F(Construction, StepsRunInOrder) {
    // What changes while the engine is being built shows which steps ran before it and which after: the
    // song mixes and the master volume were read before, the speed, the equaliser's parameters and the
    // saved queue are taken after.
    services();
    // Song 1 is on disk before construction and the engine builder replaces it with song 2, so the
    // key the player ends up with tells when the file was read.
    writeFile("song-mixes.json", R"({"1":{"vocals":{"level":0.4}}})");
    settings->setMasterVolume(0.5f);
    settings->setPlaybackSpeed(1.0);
    eq->setEnabled(false);
    SavedQueue saved;
    saved.items << QueueItem{5, track(1), std::nullopt};
    saved.index = 0;
    saved.positionMs = 4000;
    // The fixture's own builder is fetched first; the lambda below changes the files and settings,
    // then delegates to it.
    auto build = engines();
    pm = std::make_unique<PlaybackManager>(
        settings.get(), plex.get(), stems.get(), cache.get(), pool.get(), eq.get(), tmp.path(),
        [&](std::weak_ptr<StemEngineListener> listener) {
            writeFile("song-mixes.json", R"({"2":{"drums":{"level":0.3}}})");
            settings->setMasterVolume(1.0f);
            settings->setPlaybackSpeed(1.5);
            eq->setEnabled(true);
            // No queue.json is written before this point, so a restored queue can only have been
            // read after the engine was asked for.
            writeFile("queue.json", QJsonDocument(saved.toJson()).toJson());
            return build(std::move(listener));
        },
        &session, &delays);
    auto &p = *pm;
    EXPECT_EQ(p.songMixes().keys(), QStringList{"1"});
    EXPECT_FLOAT_EQ(p.master(), 0.5f);
    // The level read early is what reaches the new engine: 0.5 cubed is 0.125. The 1.0 stored by
    // the builder would have given a gain of 1.
    EXPECT_NEAR(p.engine()->masterGain(), 0.125f, 1e-6);
    EXPECT_DOUBLE_EQ(p.speed(), 1.5);
    EXPECT_TRUE(testutil::spinUntil([&] { return p.engine()->snapshot().speed == 1.5; }, 60000));
    ASSERT_TRUE(eq->currentParams());
    EXPECT_TRUE(p.engine()->eqParams());
    // The saved queue comes in asynchronously, so the queue and the position mean nothing until
    // restoring() is false.
    ASSERT_TRUE(testutil::spinUntil([&] { return !p.restoring(); }));
    EXPECT_EQ(p.queue(), saved.items);
    EXPECT_EQ(p.positionMs(), 4000);
    // The trace also pins the order of steps that the values above can't tell apart, such as the
    // equaliser's parameters going in before the master gain.
    EXPECT_EQ(p.trace, (QStringList{"files", "songMixes", "master", "engine", "eqHook", "eqParams", "masterGain",
                                    "speed", "restore", "observeSession", "reportLoop"}));
}

// The default level 0.85 gives 0.85 x 0.85 x 0.85 = 0.614125. A stored 1.3 gives a gain of 1 and
// -0.2 gives 0, yet master() still returns the stored level: the clamp applies on the way to the
// gain.
TEST_F(Construction, MasterGainIsTheClampedLevelCubed) {
    struct Case {
        std::optional<float> stored;
        float gain;
    } cases[] = {{std::nullopt, 0.614125f}, {0.85f, 0.614125f}, {0.5f, 0.125f}, {1.3f, 1.f}, {-0.2f, 0.f}, {1.f, 1.f}};
    // The case with nothing stored has to come first: the loop never removes a stored level, so
    // the default couldn't be seen after another case.
    for (const auto &c : cases) {
        if (c.stored)
            settings->setMasterVolume(*c.stored);
        auto &p = make();
        EXPECT_NEAR(p.engine()->masterGain(), c.gain, 1e-6) << c.stored.value_or(-1);
        EXPECT_FLOAT_EQ(p.master(), c.stored.value_or(0.85f));
    }
}

TEST_F(Construction, EqualiserParametersReachTheCurrentEngine) {
    services();
    // Enabled before the player exists, so these parameters must be handed over during
    // construction; the toggles further down test the hook that follows later changes.
    eq->setEnabled(true);
    auto &p = make();
    EXPECT_EQ(p.engine()->eqParams().has_value(), eq->currentParams().has_value());
    // Without this, the comparison above would also hold if neither side had parameters.
    ASSERT_TRUE(eq->currentParams());
    eq->setEnabled(false);
    EXPECT_FALSE(p.engine()->eqParams());
    eq->setEnabled(true);
    EXPECT_TRUE(p.engine()->eqParams());
    pm.reset();
    eq->setEnabled(false); // the hook outlives nothing
}

TEST_F(Construction, StemSettingReader) {
    struct Case {
        const char *json;
        // Empty when the value isn't an object at all. An object with unusable fields still reads,
        // with each such field at its default.
        std::optional<StemSetting> read;
    } cases[] = {
        {R"({"v":{"level":"0.5"}})", StemSetting{0.5f, false, false}},
        {R"({"v":{"level":0.25,"muted":true,"solo":false}})", StemSetting{0.25f, true, false}},
        {R"({"v":{}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"level":null}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"level":"nan"}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"level":"inf"}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"level":"-inf"}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"level":"1e999"}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"level":1e300}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"level":true}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"level":1.3}})", StemSetting{1.3f, false, false}}, // not clamped on reading
        {R"({"v":{"muted":1}})", StemSetting{0.8f, true, false}},
        {R"({"v":{"muted":0,"solo":"true"}})", StemSetting{0.8f, false, true}},
        {R"({"v":{"solo":"yes"}})", StemSetting{0.8f, false, false}},
        {R"({"v":{"solo":"1","muted":"0"}})", StemSetting{0.8f, false, true}},
        {R"({"v":0.5})", std::nullopt},
        {R"({"v":[]})", std::nullopt},
    };
    // Levels may be numbers or numeric strings, but must be finite as a float: 1e300 fits a double
    // and overflows a float, so it falls back to 0.8. The flags accept 1 and "true" as set, while
    // "yes" counts as unset.
    for (const auto &c : cases)
        EXPECT_EQ(StemSetting::fromJson(parse(c.json)), c.read) << c.json;

    // One bad stem fails the whole mix.
    EXPECT_FALSE(mixjson::fromJson(parse(R"({"v":{"vocals":{"level":0.4},"drums":3}})")));
    const auto mix = mixjson::fromJson(parse(R"({"v":{"vocals":{"level":0.4},"drums":{"muted":true}}})"));
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->value("vocals").level, 0.4f);
    EXPECT_TRUE(mix->value("drums").muted);
    // Both sides are optionals, so a round trip that failed to read would compare unequal too.
    EXPECT_EQ(mixjson::fromJson(mixjson::toJson(*mix)), mix);
}

TEST_F(Construction, SavedQueueReader) {
    SavedQueue full;
    full.items = {QueueItem{3, track(1, "A"), Mix{{"vocals", StemSetting{0.4f, false, false}}}},
                  QueueItem{7, track(2), std::nullopt}};
    // The reverse of the items, so that swapping the two lists while writing or reading would
    // show.
    full.unshuffled = QList<QueueItem>{full.items[1], full.items[0]};
    full.index = 1;
    full.positionMs = 4200;
    full.repeatMode = RepeatMode::One;
    full.mix = {{"drums", StemSetting{0.8f, true, false}}};
    full.station = Station{Station::Kind::albums, {"a1", "a2"}};
    const QJsonObject good = full.toJson();
    EXPECT_EQ(SavedQueue::fromJson(good), full);
    EXPECT_FALSE(good.contains("unshuffled") && !full.unshuffled);

    // Starts from a good queue and replaces one key, so whatever else differs in the result was
    // caused by that key.
    const auto with = [&](const char *key, const QJsonValue &v) {
        QJsonObject o = good;
        o.insert(QLatin1String(key), v);
        return SavedQueue::fromJson(o);
    };
    // Each bad key takes its default alone.
    auto q = with("repeat", "all");
    // An empty result would mean that one bad key had cost the whole queue.
    ASSERT_TRUE(q);
    EXPECT_EQ(q->repeatMode, RepeatMode::Off);
    EXPECT_EQ(q->items, full.items);
    EXPECT_EQ(q->index, 1);
    EXPECT_EQ(q->station, full.station);
    // A station must name one kind: albums and songs together give none. In the next lines an
    // unknown key inside "songs" is ignored, but a non-string album id or an array in place of the
    // object drops the station.
    EXPECT_FALSE(with("station", parse(R"({"v":{"albums":{"_0":["x"]},"songs":{}}})"))->station);
    EXPECT_EQ(with("station", parse(R"({"v":{"songs":{"x":1}}})"))->station, (Station{Station::Kind::songs, {}}));
    EXPECT_FALSE(with("station", parse(R"({"v":{"albums":{"_0":["x",1]}}})"))->station);
    EXPECT_FALSE(with("station", parse(R"({"v":{"songs":[]}})"))->station);
    // A missing uid, a fractional uid and an unreadable mix each make the item unusable. A null
    // mix is different: it counts as no mix and the item stays.
    EXPECT_TRUE(with("items", parse(R"({"v":[{"track":{"ratingKey":"1"}}]})"))->items.isEmpty());
    EXPECT_TRUE(with("items", parse(R"({"v":[{"uid":1.5,"track":{}}]})"))->items.isEmpty());
    EXPECT_TRUE(with("items", parse(R"({"v":[{"uid":1,"track":{},"mix":{"vocals":2}}]})"))->items.isEmpty());
    EXPECT_EQ(with("items", parse(R"({"v":[{"uid":1,"track":{},"mix":null}]})"))->items.size(), 1);
    EXPECT_FALSE(with("unshuffled", "x")->unshuffled);
    // Unlike a stem's level, the index isn't accepted as a string, so "2" gives -1.
    EXPECT_EQ(with("index", "2")->index, -1);
    EXPECT_EQ(with("positionMs", QJsonValue())->positionMs, 0);
    EXPECT_TRUE(with("mix", parse(R"({"v":{"vocals":1}})"))->mix.isEmpty());
    // Here there is no object to take keys from, valid JSON or not, so decoding gives nothing
    // instead of a queue of defaults.
    EXPECT_FALSE(SavedQueue::decode("[1,2]"));
    EXPECT_FALSE(SavedQueue::decode("{"));
}

TEST_F(Construction, RestoresTheSavedQueuePaused) {
    SavedQueue saved;
    for (int i = 0; i < 4; ++i)
        saved.items << QueueItem{10 + i, track(i), std::nullopt};
    // The presence of this list is what makes the restored player report shuffle as on; nothing
    // else saved here says so.
    saved.unshuffled = QList<QueueItem>{saved.items[3], saved.items[2], saved.items[1], saved.items[0]};
    // With four items the highest index is 3, which is what the player must land on.
    saved.index = 9; // clamped
    saved.positionMs = 12000;
    saved.repeatMode = RepeatMode::All;
    saved.mix = {{"bass", StemSetting{1.f, false, false}}};
    saved.station = Station{Station::Kind::songs, {}};
    writeFile("queue.json", QJsonDocument(saved.toJson()).toJson());
    auto &p = make();
    EXPECT_EQ(p.queue(), saved.items);
    EXPECT_TRUE(p.shuffle());
    EXPECT_EQ(p.index(), 3);
    EXPECT_EQ(p.current(), saved.items[3]);
    // No session is open yet, so the duration has to come from the saved track.
    EXPECT_EQ(p.durationMs(), 200000);
    EXPECT_EQ(p.positionMs(), 12000);
    EXPECT_EQ(p.repeatMode(), RepeatMode::All);
    EXPECT_EQ(p.mix(), saved.mix);
    EXPECT_EQ(p.station(), saved.station);
    // The restored uids are 10 to 13, so the next is 14; a lower one could collide with an item in
    // the queue.
    EXPECT_EQ(PlaybackProbe::nextUid(p), 14);
    EXPECT_EQ(PlaybackProbe::currentToken(p), -1);
    EXPECT_FALSE(p.playWhenReady());

    // Playing opens the current item where it was.
    p.play();
    EXPECT_EQ(p.index(), 3);
    EXPECT_EQ(p.positionMs(), 12000);
    EXPECT_TRUE(p.playWhenReady());
    // play() returns before the song is open, so the player is waiting for sound at this point.
    EXPECT_TRUE(p.buffering());

    // Valid JSON with the wrong root: the player starts as on a first launch.
    writeFile("queue.json", "[\"not an object\"]");
    auto &q = make();
    EXPECT_TRUE(q.queue().isEmpty());
    EXPECT_EQ(q.index(), -1);
}

TEST_F(Construction, SongMixes) {
    writeFile("song-mixes.json", R"({"1":{"vocals":{"level":0.4}},"2":{}})");
    auto &p = make();
    // Song 2 has an empty mix, which is still an entry and not an error.
    EXPECT_EQ(p.songMixes().size(), 2);
    EXPECT_FLOAT_EQ(p.songMixes().value("1").value("vocals").level, 0.4f);
    EXPECT_TRUE(asides().isEmpty());
}

TEST_F(Construction, UndecodableSongMixesAreKeptAside) {
    // Song 1 is fine and song 2 has a number where a stem's object belongs. That one stem makes
    // the whole file undecodable, so song 1's mix isn't loaded either.
    const QByteArray bad = R"({"1":{"vocals":{"level":0.4}},"2":{"drums":3}})";
    writeFile("song-mixes.json", bad);
    QFile log(Log::shared().path());
    // The log may already hold text from earlier, so its size is noted and only what is added
    // after it is searched.
    const qint64 before = log.exists() ? log.size() : 0;
    auto &p = make();
    EXPECT_TRUE(p.songMixes().isEmpty());
    ASSERT_EQ(asides().size(), 1);
    EXPECT_TRUE(QRegularExpression("^song-mixes\\.json\\.bad-\\d{8}-\\d{6}$").match(asides()[0]).hasMatch())
        << asides()[0].toStdString();
    EXPECT_EQ(readAll(tmp.filePath(asides()[0])).toUtf8(), bad);
    EXPECT_EQ(readAll(tmp.filePath("song-mixes.json")).toUtf8(), bad); // still there, untouched
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(before);
    const QString added = QString::fromUtf8(log.readAll());
    // Exactly one error line names the file: the problem is reported, and not repeated within a
    // launch.
    EXPECT_EQ(added.count(QRegularExpression(" E \\[[a-z]+\\] song-mixes.json")), 1) << added.toStdString();
    log.close();

    // The same bad file at the next launch is not copied again.
    make();
    EXPECT_EQ(asides().size(), 1);
    // Neither is a file that is not JSON at all copied twice; a new bad content is.
    writeFile("song-mixes.json", "{not json");
    // The first of these launches sets the new content aside and the second finds it already kept,
    // which makes two copies with the earlier one.
    make();
    make();
    EXPECT_EQ(asides().size(), 2);
}
