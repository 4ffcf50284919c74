/*
 * Drives a real PlaybackManager through its mix, karaoke, song mix, speed and master calls, and
 * checks both the values it keeps and the gains its engine receives. Most tests start from a
 * playing queue of three tracks whose stem names are set by hand, because the engine gets one gain
 * for each stem of the song. Settings, the queue and the song mixes live in the fixture's
 * directory, so a player made later reads what an earlier one wrote. Song mixes are written apart
 * from the call that changes them, so a test has to wait for the writes before it reads the file.
 */
#include "Playback/MixPresets.h"
#include "Playback/SavedQueue.h"
#include "PlaybackFixture.h"

#include <QSignalSpy>
#include <cmath>
#include <limits>

namespace {
struct LiveMix : PlaybackFixture {
    const QStringList fourStems{"vocals", "drums", "bass", "other"};
    static StemSetting at(float level, bool muted = false, bool solo = false) {
        return StemSetting{level, muted, solo};
    }

    // A player playing track 0 of three, its stems as the open would publish them.
    PlaybackManager &playing(const QStringList &stems) {
        auto &p = make();
        p.playTracks(tracks(3));
        PlaybackProbe::setStemNames(p, stems);
        return p;
    }
    QByteArray fileBytes(const QString &name) {
        QFile f(tmp.filePath(name));
        // A file that can't be opened reads as empty, so the caller's comparison fails and the
        // test doesn't break off here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
} // namespace

TEST_F(LiveMix, GainsReachTheEngine) {
    auto &p = playing(fourStems);
    // The stored level is cut to 0...1 before the gain is worked out, so 1.3 is kept as 1 and
    // sounds as 1.5625. An infinity is cut like any other number.
    struct Case {
        float level;
        float stored;
        float gain;
    } cases[] = {{0.8f, 0.8f, 1.f},
                 {1.f, 1.f, 1.5625f},
                 {0.4f, 0.4f, 0.25f},
                 {0.f, 0.f, 0.f},
                 {-0.1f, 0.f, 0.f},
                 {1.3f, 1.f, 1.5625f},
                 {std::numeric_limits<float>::infinity(), 1.f, 1.5625f},
                 {-std::numeric_limits<float>::infinity(), 0.f, 0.f}};
    for (const auto &c : cases) {
        const int version = p.engine()->mixVersion();
        p.setStemLevel("vocals", c.level);
        // One step for each call, even when the cut level equals the one before: -0.1 comes after
        // 0 and both store 0.
        EXPECT_EQ(p.engine()->mixVersion(), version + 1);
        EXPECT_FLOAT_EQ(p.mix().value("vocals").level, c.stored) << c.level;
        const auto gains = p.engine()->mix();
        // The fallback -1 makes a missing vocals entry fail, where 0 could pass for a silent stem.
        EXPECT_NEAR(gains.value("vocals", -1.f), c.gain, 1e-6) << c.level;
        EXPECT_EQ(gains.size(), 4); // one gain per stem of the song
        EXPECT_FLOAT_EQ(gains.value("drums"), 1.f);
    }
    // NaN changes nothing, not even the version.
    p.setStemLevel("vocals", 0.4f);
    const int version = p.engine()->mixVersion();
    p.setStemLevel("vocals", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(p.engine()->mixVersion(), version);
    EXPECT_FLOAT_EQ(p.mix().value("vocals").level, 0.4f);
}

TEST_F(LiveMix, MuteAndSolo) {
    auto &p = playing(fourStems);
    int heard = 0;
    p.addListener([&] { ++heard; });
    p.toggleSolo("vocals");
    p.toggleSolo("drums");
    p.toggleMute("drums");
    const auto gains = p.engine()->mix();
    EXPECT_FLOAT_EQ(gains.value("vocals"), 1.f);
    EXPECT_FLOAT_EQ(gains.value("drums"), 0.f);
    EXPECT_FLOAT_EQ(gains.value("bass"), 0.f);
    EXPECT_FLOAT_EQ(gains.value("other"), 0.f);
    // One notice for each of the three toggles.
    EXPECT_EQ(heard, 3);
    // Level, mute and solo are kept side by side: the mute silences drums without taking back its
    // solo, which is why bass and other stay silent.
    EXPECT_EQ(p.mix().value("drums"), at(0.8f, true, true));

    // A solo on a stem the song lacks silences nothing.
    auto &q = playing(fourStems);
    q.toggleSolo("piano");
    for (const QString &s : fourStems)
        EXPECT_FLOAT_EQ(q.engine()->mix().value(s), 1.f) << s.toStdString();
    // The solo stays in the mix although the song has no piano; only the gains leave it out.
    EXPECT_TRUE(q.mix().value("piano").solo);
    // Toggling back to the default keeps an entry.
    q.toggleMute("bass");
    q.toggleMute("bass");
    // The live mix isn't normalised on an edit, so code that looks for changes can't go by whether
    // an entry exists.
    EXPECT_TRUE(q.mix().contains("bass"));
}

TEST_F(LiveMix, StartingMix) {
    const Mix itemMix{{"vocals", at(0.4f)}};
    const Mix savedMix{{"bass", at(1.f)}};
    const Mix carried{{"other", at(0.2f)}};
    // The rows give the order of choice when a track starts: karaoke if the mix is kept, then the
    // locked preset, the queue item's own mix, the song's saved mix, the mix carried over, and
    // last the defaults. With keep off, karaoke ends and nothing is carried, but the item's own
    // mix still applies.
    struct Case {
        const char *name;
        bool karaoke, keep;
        const char *locked;
        bool withItemMix, withSongMix, withCarry;
        Mix expected;
        bool karaokeAfter;
    } cases[] = {
        {"karaoke, keep off", true, false, "", true, true, true, itemMix, false},
        {"karaoke", true, true, "b:No Drums", true, true, true, {{"vocals", at(0.8f, true)}}, true},
        {"locked", false, true, "b:No Drums", true, true, true, {{"drums", at(0.8f, true)}}, false},
        {"locked needing a stem the fixed list lacks", false, true, "c:Gone", true, true, true, itemMix, false},
        {"item mix", false, true, "", true, true, true, itemMix, false},
        {"song mix", false, true, "", false, true, true, savedMix, false},
        {"carry", false, true, "", false, false, true, carried, false},
        {"keep off", false, false, "", false, false, true, {}, false},
    };
    for (const auto &c : cases) {
        settings->setKeepStemMix(c.keep);
        settings->setLockedPreset(QString::fromLatin1(c.locked));
        // The song mix a row saved is that row's only.
        pm.reset();
        QFile::remove(tmp.filePath("song-mixes.json"));
        auto &p = make();
        // Item 1 carries a mix only when the case says so.
        p.playTracks({track(0), track(1)}, c.withItemMix ? QList<Mix>{Mix(), itemMix} : QList<Mix>{Mix()});
        // The locked No Drums row still expects drums muted, so a lock applies even when the
        // playing song lacks that stem.
        PlaybackProbe::setStemNames(p, {"vocals", "bass"}); // no drums
        if (c.withCarry)
            p.applyMix(carried);
        if (c.karaoke)
            p.setKaraoke(true);
        if (c.withSongMix)
            PlaybackProbe::setSongMixes(p, {{"1", savedMix}});
        // The choice is made in this step, so the carried mix, karaoke and the song mix all have
        // to be in place before it. The song mix is filed under "1", the key of the track that
        // starts here.
        p.next();
        EXPECT_EQ(p.mix(), c.expected) << c.name;
        EXPECT_EQ(p.karaoke(), c.karaokeAfter) << c.name;
    }
}

TEST_F(LiveMix, FirstPlayAfterARestartStartsAtDefaults) {
    SavedQueue saved;
    saved.items << QueueItem{1, track(0), std::nullopt};
    saved.index = 0;
    saved.mix = {{"vocals", at(0.3f)}};
    // Has to be on disk before the player is made, since the player takes its queue and mix from
    // it.
    writeFile("queue.json", QJsonDocument(saved.toJson()).toJson());
    auto &p = make();
    EXPECT_EQ(p.mix(), saved.mix); // shown until the first play
    p.play();
    // The restored mix isn't treated as one to carry over; the item has no mix of its own, so the
    // song starts with no changes.
    EXPECT_TRUE(p.mix().isEmpty());
}

TEST_F(LiveMix, KaraokeMixes) {
    // Mixes are compared exactly here, so the -12 dB row repeats the calculation in double and
    // narrows it at the end. At +10 dB the level would be about 1.42 and stops at 1.
    struct Case {
        int vocals, softDb;
        Mix mix;
    } cases[] = {
        {0, -12, {}},
        {1, -12, {{"vocals", at(float(double(0.8f) * std::sqrt(std::pow(10.0, -12.0 / 20.0))))}}},
        {1, 10, {{"vocals", at(1.f)}}},
        {2, -12, {{"vocals", at(0.8f, true)}}},
        {7, -12, {{"vocals", at(0.8f, true)}}},
    };
    for (const auto &c : cases) {
        settings->setKaraokeVocals(c.vocals);
        settings->setKaraokeSoftDb(c.softDb);
        EXPECT_EQ(make().karaokeMix(), c.mix) << c.vocals;
    }
    settings->setKaraokeVocals(1);
    settings->setKaraokeSoftDb(-12);
    auto &p = playing(fourStems);
    p.setKaraoke(true);
    // -12 dB is a gain of about 0.251, and 0.8 times its root 0.501 is the level 0.401. Level and
    // gain are checked apart because they differ this much.
    EXPECT_NEAR(p.mix().value("vocals").level, 0.401, 5e-4);
    EXPECT_NEAR(p.engine()->mix().value("vocals"), 0.251, 5e-4);
}

TEST_F(LiveMix, KaraokeOffRestores) {
    settings->setKaraokeVocals(1);
    const Mix before{{"drums", at(0.5f)}};
    const Mix saved{{"bass", at(0.3f)}};

    // Untouched: the mix from before.
    auto &p = playing(fourStems);
    p.applyMix(before);
    p.setKaraoke(true);
    EXPECT_TRUE(p.karaoke());
    p.setKaraoke(false);
    EXPECT_FALSE(p.karaoke());
    EXPECT_EQ(p.mix(), before);

    // Untouched with a saved song mix: the saved one wins.
    p.applyMix(before);
    // Saving a song mix doesn't touch the live one, so karaoke still starts from the mix applied
    // just before.
    p.setSongMix(saved);
    p.setKaraoke(true);
    p.setKaraoke(false);
    EXPECT_EQ(p.mix(), saved);

    // A fader moved meanwhile: the moved mix stays.
    p.applyMix(before);
    p.setKaraoke(true);
    // Any stem will do: once the live mix is no longer the one karaoke set, turning karaoke off
    // must not overwrite the listener's change.
    p.setStemLevel("drums", 0.2f);
    const Mix moved = p.mix();
    p.setKaraoke(false);
    EXPECT_EQ(p.mix(), moved);
}

TEST_F(LiveMix, SoftLevel) {
    settings->setKaraokeVocals(1);
    auto &p = playing(fourStems);
    // The second argument asks for karaoke to come on as well; with false the value is only
    // stored.
    p.setKaraokeSoftDb(-6, false);
    EXPECT_FALSE(p.karaoke());
    EXPECT_EQ(settings->karaokeSoftDb(), -6);
    p.setKaraokeSoftDb(-6, true);
    EXPECT_TRUE(p.karaoke());
    EXPECT_NEAR(p.engine()->mix().value("vocals"), std::pow(10.0, -6.0 / 20.0), 1e-4);
    // Karaoke is running now, so the new value is heard at once: -20 dB is a gain of 0.1.
    p.setKaraokeSoftDb(-20);
    EXPECT_NEAR(p.engine()->mix().value("vocals"), 0.1, 1e-4);

    settings->setKaraokeVocals(2); // not Soft: only stored
    p.setKaraoke(false);
    p.setKaraokeSoftDb(-3, true);
    EXPECT_FALSE(p.karaoke());
    EXPECT_EQ(settings->karaokeSoftDb(), -3);
}

TEST_F(LiveMix, VocalsChoice) {
    auto &p = playing(fourStems);
    // Off: the choice is stored and karaoke comes on with it.
    p.setKaraokeVocals(1);
    EXPECT_EQ(settings->karaokeVocals(), 1);
    EXPECT_TRUE(p.karaoke());
    EXPECT_EQ(p.mix(), p.karaokeMix());
    // On: the karaoke mix follows the new choice, vocals muted for Off.
    p.setKaraokeVocals(2);
    EXPECT_TRUE(p.karaoke());
    EXPECT_TRUE(p.mix().value("vocals").muted);
    EXPECT_EQ(p.engine()->mix().value("vocals"), 0.f);
    p.setKaraokeVocals(0);
    // Normalised first, so the check holds whether vocals has a default entry or none.
    EXPECT_EQ(MixPresets::normalized(p.mix()), Mix());
}

TEST_F(LiveMix, SongMixesPersist) {
    auto &p = playing(fourStems);
    QSignalSpy spy(&p, &PlaybackManager::songMixesChanged);
    const Mix mine{{"vocals", at(0.6f)}, {"drums", at(0.8f, true)}};
    p.setSongMix(mine);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(p.songMixesRevision(), 1);
    EXPECT_TRUE(p.hasSongMix("0"));
    EXPECT_EQ(p.songMixFor("0").value<Mix>(), mine);
    EXPECT_TRUE(p.mix().isEmpty()); // the live mix stays
    // Without this wait the next player could read the file before the mix is in it.
    p.waitForSongMixWrites();

    auto &q = make();
    EXPECT_EQ(q.songMixes().value("0"), mine);
    q.playTracks(tracks(2));
    EXPECT_EQ(q.mix(), mine); // the song starts with its saved mix
    q.setSongMix(std::nullopt);
    q.waitForSongMixWrites();
    // Taking the mix back removes the song's entry; it doesn't leave an empty mix behind.
    EXPECT_EQ(fileBytes("song-mixes.json"), "{}");

    // Without a current item nothing happens.
    auto &idle = make();
    idle.setSongMix(mine);
    // The file was emptied above, so an entry here could only come from the call just made.
    EXPECT_TRUE(idle.songMixes().isEmpty());
}

TEST_F(LiveMix, ImportAppliesThePlayingSongsMix) {
    auto &p = playing(fourStems);
    p.importSongMixes({});
    // An empty import changes nothing, so the revision stays and nobody is told to reload.
    EXPECT_EQ(p.songMixesRevision(), 0);
    const Mix imported{{"bass", at(0.2f)}};
    p.importSongMixes({{"0", imported}, {"9", {}}});
    EXPECT_EQ(p.mix(), imported);
    // (0.2 / 0.8) squared = 0.0625: the import reaches the engine and not just the stored mixes.
    EXPECT_NEAR(p.engine()->mix().value("bass"), 0.0625, 1e-6);
    p.next();
    EXPECT_TRUE(p.mix() == imported); // carried to the next song
}

TEST_F(LiveMix, BurstOfSavesEndsWithTheLastSnapshot) {
    auto &p = playing(fourStems);
    for (int i = 0; i < 20; ++i) {
        p.setSongMix(Mix{{"vocals", at(0.01f * float(i))}});
        // Steps on after the saves 0, 3 and 6, so all three songs have a mix by the time i is 4
        // and the later saves overwrite earlier ones.
        if (i % 3 == 0)
            p.next();
    }
    p.waitForSongMixWrites();
    // Twenty saves may be merged into fewer writes, so only a lower bound is certain. What counts
    // is that the file ends up equal to the mixes in memory.
    EXPECT_GE(p.songMixWrites(), 1);
    QJsonObject expected;
    for (auto it = p.songMixes().cbegin(); it != p.songMixes().cend(); ++it)
        expected.insert(it.key(), mixjson::toJson(it.value()));
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes("song-mixes.json")).object(), expected);
    EXPECT_EQ(expected.size(), 3);
}

TEST_F(LiveMix, SpeedAndMaster) {
    auto &p = make();
    int heard = 0;
    p.addListener([&] { ++heard; });
    struct Case {
        // Speeds are held to 0.5...2, and an infinite one counts as the top.
        double in, speed;
    } speeds[] = {{3, 2.0}, {0.1, 0.5}, {1.25, 1.25}, {std::numeric_limits<double>::infinity(), 2.0}};
    for (const auto &c : speeds) {
        p.setSpeed(c.in);
        EXPECT_DOUBLE_EQ(p.speed(), c.speed);
        EXPECT_DOUBLE_EQ(settings->playbackSpeed(), c.speed);
    }
    p.setSpeed(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(p.speed(), 2.0);
    // The engine takes over the speed in its own time, so the test waits for it.
    EXPECT_TRUE(testutil::spinUntil([&] { return p.engine()->snapshot().speed == 2.0; }));
    // One notice for each of the four speeds; the NaN was dropped without one.
    EXPECT_EQ(heard, 4);

    heard = 0;
    p.setMaster(1.2f);
    EXPECT_FLOAT_EQ(p.master(), 1.f);
    EXPECT_FLOAT_EQ(p.engine()->masterGain(), 1.f);
    EXPECT_FLOAT_EQ(settings->masterVolume(), 1.f);
    p.setMaster(0.5f);
    // 0.5 cubed is 0.125: the player and the settings keep the slider's value, the engine gets the
    // gain.
    EXPECT_FLOAT_EQ(p.engine()->masterGain(), 0.125f);
    p.setMaster(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(p.master(), 0.5f);
    EXPECT_FLOAT_EQ(settings->masterVolume(), 0.5f);
    // Master changes don't reach these listeners, so code that shows the volume can't rely on
    // them.
    EXPECT_EQ(heard, 0);
}
