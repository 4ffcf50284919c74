/*
 * Runs mix actions through MixRemote::run and checks what they do to the player behind a
 * MixTarget. A table test gives each action a FakeMixTarget with a prepared mix and playing state,
 * then compares the recorded calls, the mix left behind and the number of publishes. The fake
 * applies mutes and levels to its own mix, so a nudge that has to unmute first is judged by its
 * final state as well as by the order of its calls. A second test puts GraphMixTarget over a real
 * AppGraph and counts the forced publishes in the shared WidgetBridge.
 */
#include "App/MixRemote.h"
#include "App/AppGraph.h"
#include "App/GraphMixTarget.h"
#include "App/MixTarget.h"
#include "App/WidgetBridge.h"
#include "Playback/PlaybackManager.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A player that keeps a mix the way the real one does and writes down every command.
class FakeMixTarget : public MixTarget {
public:
    bool stems = true;
    QStringList names{"vocals", "drums", "bass"};
    Mix live;
    bool playing = false;
    bool station = false;
    QStringList calls;
    int publishes = 0, forced = 0;

    bool stemsPlaying() const override { return stems; }
    QStringList stemNames() const override { return names; }
    Mix mix() const override { return live; }
    bool playWhenReady() const override { return playing; }
    void toggleMute(const QString &stem) override {
        // A stem without an entry starts from a default StemSetting, which is how muting drums in
        // an empty mix ends at level 0.8 and muted.
        StemSetting s = live.value(stem);
        s.muted = !s.muted;
        live.insert(stem, s);
        calls << "mute " + stem;
    }
    void setStemLevel(const QString &stem, float level) override {
        StemSetting s = live.value(stem);
        // The level is held between 0 and 1 here, so the INT_MAX and INT_MIN cases end at 1.0 and
        // 0.0 even when a value beyond the range is passed in.
        s.level = std::clamp(level, 0.f, 1.f);
        live.insert(stem, s);
        calls << "level " + stem;
    }
    // Cycling, playing and pausing change no state in the fake; their cases are judged by the
    // recorded call.
    void cycleMix() override { calls << "cycle"; }
    void play() override { calls << "play"; }
    void pause() override { calls << "pause"; }
    bool stationSet() const override { return station; }
    void radioToggle() override { calls << "radio"; }
    void publish(bool force) override {
        ++publishes;
        forced += force ? 1 : 0;
    }
};

StemSetting at(float level, bool muted = false, bool solo = false) { return StemSetting{level, muted, solo}; }

} // namespace

TEST(MixRemote, ActionsOnTheFakePlayer) {
    struct Case {
        const char *name;
        MixAction action;
        Mix before;
        Mix after;
        QStringList calls;
        bool stems = true;
        bool playing = false;
        bool station = false;
    };
    const QString v = "vocals";
    // A nudge moves by tenths from the nearest tenth: 0.85 goes to 0.9 and then up to 1.0, and
    // 0.83 goes to 0.8 and then down to 0.7. The trailing flags are stems, playing and station, in
    // that order.
    const QList<Case> cases{
        {"+1 at 0.8", MixAction::nudge(v, 1), {{v, at(0.8f)}}, {{v, at(0.9f)}}, {"level vocals"}},
        {"+1 at 1.0", MixAction::nudge(v, 1), {{v, at(1.0f)}}, {{v, at(1.0f)}}, {"level vocals"}},
        {"+1 at 0.85 snaps first", MixAction::nudge(v, 1), {{v, at(0.85f)}}, {{v, at(1.0f)}}, {"level vocals"}},
        {"-1 at 0.05", MixAction::nudge(v, -1), {{v, at(0.05f)}}, {{v, at(0.0f)}}, {"level vocals"}},
        {"-1 at 0.83", MixAction::nudge(v, -1), {{v, at(0.83f)}}, {{v, at(0.7f)}}, {"level vocals"}},
        {"+1 without an entry starts at 0.8", MixAction::nudge(v, 1), {}, {{v, at(0.9f)}}, {"level vocals"}},
        {"steps INT32_MAX", MixAction::nudge(v, INT_MAX), {{v, at(0.2f)}}, {{v, at(1.0f)}}, {"level vocals"}},
        {"steps INT32_MIN", MixAction::nudge(v, INT_MIN), {{v, at(0.9f)}}, {{v, at(0.0f)}}, {"level vocals"}},
        {"solo kept",
         MixAction::nudge(v, 2),
         {{v, at(0.5f, false, true)}},
         {{v, at(0.7f, false, true)}},
         {"level vocals"}},
        {"muted: unmuted, then set",
         MixAction::nudge(v, 1),
         {{v, at(0.5f, true)}},
         {{v, at(0.6f)}},
         {"mute vocals", "level vocals"}},
        {"nudge an unknown stem", MixAction::nudge("flute", 1), {{v, at(0.5f)}}, {{v, at(0.5f)}}, {}},
        {"nudge while the original plays", MixAction::nudge(v, 1), {{v, at(0.5f)}}, {{v, at(0.5f)}}, {}, false},
        {"mute", MixAction::mute("drums"), {}, {{"drums", at(0.8f, true)}}, {"mute drums"}},
        {"mute a muted stem", MixAction::mute(v), {{v, at(0.3f, true)}}, {{v, at(0.3f)}}, {"mute vocals"}},
        {"mute an unknown stem", MixAction::mute("flute"), {}, {}, {}},
        {"mute while the original plays", MixAction::mute(v), {}, {}, {}, false},
        {"cycle", MixAction::cycle(), {}, {}, {"cycle"}},
        {"cycle, no stems", MixAction::cycle(), {}, {}, {}, false},
        {"play/pause with a station", MixAction::playPause(), {}, {}, {"radio"}, true, true, true},
        {"play/pause with nothing loaded", MixAction::playPause(), {}, {}, {"play"}, false},
        {"play/pause while playing", MixAction::playPause(), {}, {}, {"pause"}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMixTarget t;
        t.live = c.before;
        t.stems = c.stems;
        t.playing = c.playing;
        t.station = c.station;
        MixRemote::run(c.action, t);
        EXPECT_EQ(t.calls, c.calls);
        // The keys must match before the values are compared: value() gives a default setting for
        // a missing stem, which could pass for a real entry.
        ASSERT_EQ(t.live.keys(), c.after.keys());
        for (auto it = c.after.cbegin(); it != c.after.cend(); ++it) {
            const StemSetting got = t.live.value(it.key());
            EXPECT_NEAR(got.level, it->level, 1e-6) << it.key().toStdString();
            EXPECT_EQ(got.muted, it->muted);
            EXPECT_EQ(got.solo, it->solo);
        }
        // An action that changed nothing, such as one for an unknown stem, still publishes exactly
        // once, and forced.
        EXPECT_EQ(t.publishes, 1);
        EXPECT_EQ(t.forced, 1);
    }
}

TEST(MixRemote, TheProgramsTargetDrivesItsPlayerAndPublishesForced) {
    AppGraph g;
    // The bridge is shared by the whole process, so the test counts from the number it finds
    // instead of from zero.
    const int forced = WidgetBridge::shared().forcedPublishes;
    GraphMixTarget target(g);
    MixRemote::run(MixAction::nudge("vocals", 1), target); // nothing plays: no change
    EXPECT_TRUE(g.playback->mix().isEmpty());
    EXPECT_EQ(WidgetBridge::shared().forcedPublishes, forced + 1);

    // Play/pause would take the pause branch if the player were already set to play.
    ASSERT_FALSE(g.playback->playWhenReady());
    MixRemote::run(MixAction::playPause(), target); // nothing loaded and an empty queue: play() asks for nothing
    EXPECT_EQ(WidgetBridge::shared().forcedPublishes, forced + 2);
}
