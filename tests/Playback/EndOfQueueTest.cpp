// The end of the queue through the real player and engine, as the screens and the desktop see it: the
// player pauses at 0 on the last song, the position the views read when they hear of the pause is 0, the
// media controls say Paused at 0, and the engine hears nothing for the meters any more.
#include "LoadingFixture.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlayerSource.h"

namespace {
struct EndOfQueue : LoadingFixture {};
} // namespace

TEST_F(EndOfQueue, ThePlayerPausesAtZeroAndEveryViewFollows) {
    Track t = song(1, makeAudio("o.flac", 300, 1.5));
    addStems(t, {{"vocals", makeAudio("v.flac", 440, 1.5)}, {"drums", makeAudio("d.flac", 620, 1.5)}});
    stemsOnline();
    settings->setCrossfadeSec(0);
    auto &p = makeFast();
    NowPlaying::Options o;
    o.name = QStringLiteral("quavoraend");
    NowPlaying np(std::make_unique<PlayerSource>(&p, plex.get(), nullptr, settings.get()), settings.get(), o);

    // The views read the position when they hear that play stopped (the scrubber, the mini player).
    std::vector<qint64> readAtPause;
    QObject::connect(&p, &PlaybackManager::playWhenReadyChanged, [&] {
        if (!p.playWhenReady())
            readAtPause.push_back(p.positionMs());
    });
    p.playTracks({t}, QList<Mix>{Mix{}});
    std::vector<float> levels(2);
    ASSERT_TRUE(playUntil(p, [&] {
        return p.engine()->playing() && p.source() == SourceKind::Stems && p.engine()->levelsNow(levels);
    })) << "the stems never played";
    // The listener skips to near the end, as to hear the end sooner.
    p.seek(1200);
    ASSERT_TRUE(playUntil(p, [&] { return PlaybackProbe::finished(p); }));

    EXPECT_FALSE(p.playWhenReady());
    EXPECT_EQ(p.index(), 0);
    EXPECT_TRUE(p.current().has_value()) << "the last song stays current";
    EXPECT_EQ(readAtPause, std::vector<qint64>{0});
    EXPECT_EQ(p.positionMs(), 0);
    EXPECT_EQ(np.center()->state().status(), QStringLiteral("Paused"));
    EXPECT_EQ(np.center()->positionMs(), 0);
    EXPECT_FALSE(p.engine()->playing());
    EXPECT_FALSE(p.engine()->levelsNow(levels)) << "the meters' levels outlived the sound";
}
