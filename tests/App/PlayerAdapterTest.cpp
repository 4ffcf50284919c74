// The player port over the program's own player: queue, insertion, live mix and messages pass through.
#include "App/PlayerAdapter.h"
#include "App/AppGraph.h"
#include "Playback/MixPresets.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(PlayerAdapter, PassesThePlayerThrough) {
    AppGraph g;
    PlayerAdapter port(*g.playback, *g.eq, *g.stems, *g.settings);
    // An empty player has no current song, which the port shows as index -1.
    EXPECT_EQ(port.index(), -1);
    EXPECT_EQ(port.queueLength(), 0);
    EXPECT_FALSE(port.hasCurrent());

    Track a, b;
    a.ratingKey = QStringLiteral("s1~1");
    b.ratingKey = QStringLiteral("s1~2");
    const Mix karaoke = *MixPresets::karaoke().build(StemPlaylists::allStems());
    // The mixes go with the songs by position: a gets karaoke, b an empty mix.
    port.insert(0, {a, b}, QList<Mix>{karaoke, {}});
    ASSERT_EQ(port.queueLength(), 2);
    EXPECT_EQ(g.playback->queue().front().mix, std::optional<Mix>(karaoke));
    EXPECT_EQ(port.index(), 0); // nothing was current: the first inserted song plays
    EXPECT_EQ(port.currentKey(), a.ratingKey);

    // Watched only from here on, so signals from the insertion are not counted.
    QSignalSpy mixes(&port, &PlayerPort::mixStateChanged);
    const Mix muted{{QStringLiteral("drums"), StemSetting{0.8f, true, false}}};
    // The change is made on the player behind the port, so the signal and the new mix must have
    // come through the adapter.
    g.playback->applyMix(muted);
    EXPECT_GE(mixes.count(), 1);
    EXPECT_EQ(port.mix(), g.playback->mix());
    EXPECT_TRUE(port.mix().value(QStringLiteral("drums")).muted);
    // A mix applied live is not stored as the song's saved mix.
    EXPECT_FALSE(port.savedMix(a.ratingKey).has_value());

    QSignalSpy messages(&port, &PlayerPort::message);
    g.playback->report(QStringLiteral("Something to say"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.front().front().toString(), QStringLiteral("Something to say"));
}
