// The player's side of the audio session: interruptions, route changes, a missing output and the
// media services' reset, with the session's events raised by the test.
#include "EQ/OutputDevice.h"
#include "Platform/InterruptionSource.h"
#include "Playback/SavedQueue.h"
#include "PlaybackFixture.h"

namespace {

// The speakers and the headphones share one sink id and differ only in port and name, as two ports
// of one sound card do. Unplugging the headphones is therefore a change that comparing ids alone
// would miss.
const AudioPort speaker{AudioPort::builtInSpeaker, "Speakers", "alsa_output.pci.analog-stereo"};
const AudioPort phones{AudioPort::headphones, "Headphones", "alsa_output.pci.analog-stereo"};
const AudioPort buds{AudioPort::bluetoothA2DP, "Buds", "bluez_sink.00_11.a2dp_sink"};

struct Session : PlaybackFixture {
    void SetUp() override {
        PlaybackFixture::SetUp();
        // The session takes ownership of the source, so the fixture keeps a bare pointer to raise
        // signals through. That pointer is valid only while the session holds this source.
        auto owned = std::make_unique<InterruptionSource>();
        source = owned.get();
        session.setInterruptions(std::move(owned));
        session.injectOutputs(QList<AudioPort>{speaker, buds}, false);
    }
    // Each field is optional, so a test can raise an event that lacks its type, reason or options,
    // as well as a complete one.
    void interrupt(std::optional<unsigned> type, std::optional<unsigned> reason = {},
                   std::optional<unsigned> options = {}) {
        emit source->interrupted(Interruption{type, reason, options});
    }
    // Four songs, the second current, playing or paused (the silent server keeps it opening).
    PlaybackManager &withQueue(bool playing) {
        auto &p = make();
        // Playback starts at index 1, not 0, so a test that finds index 1 afterwards knows the
        // queue neither moved nor started over.
        p.playTracks(tracks(4), std::nullopt, 1);
        if (!playing)
            p.pause();
        return p;
    }
    InterruptionSource *source = nullptr;
};

} // namespace

// Each row sends its steps to one player and checks the wish to play after every step. An end
// resumes only if it carries should-resume and closes an interruption that itself paused playback.
// In the second row the first end, without options, uses up that right, so the later end with
// should-resume leaves the player paused. In the last row the second begin finds the player
// already paused, and the end no longer resumes it.
TEST_F(Session, InterruptionTable) {
    using I = Interruption;
    struct Step {
        std::optional<unsigned> type, reason, options;
        bool playingAfter;
    };
    struct Case {
        const char *name;
        bool playing;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"began while paused, ended with should-resume",
         false,
         {{I::began, {}, {}, false}, {I::ended, {}, I::shouldResume, false}}},
        {"began while playing, ended without options; a later end does not resume",
         true,
         {{I::began, {}, {}, false}, {I::ended, {}, {}, false}, {I::ended, {}, I::shouldResume, false}}},
        {"began while playing, ended with should-resume",
         true,
         {{I::began, {}, {}, false}, {I::ended, {}, I::shouldResume, true}}},
        {"ended with other options", true, {{I::began, {}, {}, false}, {I::ended, {}, 2u, false}}},
        {"the program suspended", true, {{I::began, I::appSuspended, {}, true}, {I::ended, {}, I::shouldResume, true}}},
        {"no type", true, {{std::nullopt, {}, {}, true}}},
        {"an unknown type", true, {{7u, {}, {}, true}}},
        {"began again while paused by the first",
         true,
         {{I::began, {}, {}, false}, {I::began, {}, {}, false}, {I::ended, {}, I::shouldResume, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto &p = withQueue(c.playing);
        // An interruption may change only whether the player plays. The index must stay and no
        // message may appear, whatever the outcome of the row.
        const int index = p.index();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &s = c.steps[i];
            interrupt(s.type, s.reason, s.options);
            EXPECT_EQ(p.playWhenReady(), s.playingAfter);
        }
        EXPECT_EQ(p.index(), index);
        EXPECT_FALSE(p.message());
    }
}

// The first port of each list is the output in use. Playback pauses when that port is missing from
// the new list, as in {buds, speaker} becoming {speaker}. It goes on when the port is merely no
// longer first, as in {speaker, buds} becoming {buds, speaker}. A new device never starts a paused
// player.
TEST_F(Session, RouteChangeTable) {
    struct Case {
        const char *name;
        bool playing;
        QList<AudioPort> before, after;
        int reason;
        bool playingAfter;
    };
    const int gone = AudioSession::oldDeviceUnavailable, added = AudioSession::newDeviceAvailable;
    const std::vector<Case> cases = {
        {"headphones unplugged while playing", true, {phones, buds}, {speaker, buds}, gone, false},
        {"headphones unplugged while paused", false, {phones, buds}, {speaker, buds}, gone, false},
        {"the bluetooth output left", true, {buds, speaker}, {speaker}, gone, false},
        {"a new device while paused", false, {speaker}, {buds, speaker}, added, false},
        {"a new device while playing", true, {speaker}, {buds, speaker}, added, true},
        {"another output chosen, the old one still there", true, {speaker, buds}, {buds, speaker}, added, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session.injectOutputs(c.before, false);
        services();
        // The equaliser is put on the starting route first, so the device check after the change
        // shows that it moved by itself.
        eq->refreshRoute();
        auto &p = withQueue(c.playing);
        int reason = 0;
        // The player is the connection's context, so the connection ends with the player although
        // the session lives on into the next row.
        QObject::connect(&session, &AudioSession::routeChanged, &p, [&](int r) { reason = r; });
        session.injectOutputs(c.after);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(p.playWhenReady(), c.playingAfter);
        EXPECT_EQ(eq->device(), OutputDevice::of(c.after.first())); // the equaliser follows in every case
        EXPECT_EQ(p.index(), 1);
    }
}

// Each refused request gives exactly one message: play() brings the count to 1 and playAt(3) to 2.
// The play() that succeeds once the speaker is back leaves it at 2. A refusal must also leave the
// index alone, so playAt(3) does not move to item 3.
TEST_F(Session, NoOutputRefusesToPlayAndChangesNothing) {
    auto &p = withQueue(false);
    QStringList messages;
    p.addMessageListener([&](const QString &m) { messages << m; });
    session.injectOutputs(QList<AudioPort>{}, false);
    p.play();
    EXPECT_EQ(messages, QStringList{"Couldn't start audio: no sound output is available"});
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_EQ(p.index(), 1);
    p.playAt(3); // asked to play: the item is not opened either
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_FALSE(PlaybackProbe::loading(p));
    EXPECT_EQ(messages.size(), 2);

    // Back: the next play works.
    session.injectOutputs(QList<AudioPort>{speaker}, false);
    p.play();
    EXPECT_TRUE(p.playWhenReady());
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(Session, StopLetsGoOfTheSession) {
    auto &p = withQueue(true);
    EXPECT_TRUE(session.active());
    p.pause();
    EXPECT_TRUE(session.active()); // pausing keeps it
    p.stop();
    EXPECT_FALSE(session.active());
}

// Losing the server and getting it back are two separate steps. The loss only marks the current
// output, and the engine is replaced on the reset.
TEST_F(Session, ALostServerIsToldToTheOutputAndNothingElseChanges) {
    auto &p = withQueue(true);
    ASSERT_FALSE(outputs.empty());
    const int built = enginesBuilt;
    // The output is picked before the signals because the reset adds another one, after which
    // outputs.back() is the new engine's output. That one must start without the mark of the lost
    // server.
    auto *out = outputs.back();
    emit session.mediaServicesLost();
    EXPECT_TRUE(out->toldServerLost());
    EXPECT_EQ(enginesBuilt, built);
    EXPECT_TRUE(p.playWhenReady()); // the reset that follows the server's return decides
    EXPECT_EQ(p.index(), 1);
    emit session.mediaServicesReset();
    EXPECT_EQ(enginesBuilt, built + 1);
    EXPECT_FALSE(outputs.back()->toldServerLost());
}

// A reset must replace the engine and carry over everything the old one had been told: speed,
// volume, equaliser, item and position. Each row starts from a queue file on disk, so the player
// begins with a restored queue and not with one handed to it.
TEST_F(Session, MediaServicesResetTable) {
    struct Case {
        const char *name;
        bool queue;
        bool playing;
    };
    const std::vector<Case> cases = {
        {"playing", true, true}, {"paused", true, false}, {"an empty queue", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SavedQueue saved;
        if (c.queue) {
            // Uids run from 1 while indexes run from 0, so index 4 is the item with uid 5, which
            // the checks below look for.
            for (int i = 0; i < 6; ++i)
                saved.items << QueueItem{i + 1, track(i), std::nullopt};
            saved.index = 4;
            saved.positionMs = 83000;
        }
        // The file is written before the player is made, which is when the queue is restored. The
        // row without a queue writes it too, replacing the one left by the row before.
        writeFile("queue.json", QJsonDocument(saved.toJson()).toJson());
        // None of these is a neutral value, so an engine that was built but not set up again would
        // fail the checks.
        settings->setPlaybackSpeed(1.25);
        settings->setMasterVolume(0.7f);
        services();
        eq->setEnabled(true);
        auto &p = make();
        if (c.playing)
            p.play();
        const int built = enginesBuilt;
        StemEngine *old = p.engine();
        emit session.mediaServicesReset();
        EXPECT_EQ(enginesBuilt, built + 1);
        EXPECT_NE(p.engine(), old);
        // The speed shows up in the engine's snapshot only after a while, so it is waited for,
        // while the gain and the equaliser are checked directly.
        EXPECT_TRUE(testutil::spinUntil([&] { return p.engine()->snapshot().speed == 1.25; }));
        // The gain is the cube of the volume setting: 0.7 gives 0.343.
        EXPECT_FLOAT_EQ(p.engine()->masterGain(), 0.7f * 0.7f * 0.7f);
        EXPECT_EQ(p.engine()->eqParams(), eq->currentParams());
        EXPECT_TRUE(p.engine()->eqParams().has_value());
        EXPECT_EQ(p.playWhenReady(), c.playing);
        if (c.queue) {
            EXPECT_EQ(p.index(), 4);
            EXPECT_EQ(p.current()->uid, 5);
            EXPECT_EQ(p.positionMs(), 83000);
            EXPECT_TRUE(PlaybackProbe::loading(p)); // the item reopens where it was
        } else {
            EXPECT_EQ(p.index(), -1);
            EXPECT_FALSE(PlaybackProbe::loading(p));
        }
        // Later parameter sets reach the new engine.
        eq->setEnabled(false);
        EXPECT_FALSE(p.engine()->eqParams().has_value());
        eq->setEnabled(true);
        // The player goes before the next row writes its own queue file and changes the settings.
        pm.reset();
    }
}
