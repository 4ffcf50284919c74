// The now-playing screen's rules without QML: layout, control measures, karaoke steps, speeds, the
// progress bar's geometry and gestures, the button hold, the screen drag and the frame boost.
#include "UI/Components/controls/HoldTracker.h"
#include "UI/Components/navigation/Route.h"
#include "UI/NowPlaying/AxisLockDrag.h"
#include "UI/NowPlaying/BarGeometry.h"
#include "UI/NowPlaying/ControlsMetrics.h"
#include "UI/NowPlaying/DisplayTraits.h"
#include "UI/NowPlaying/FrameBoost.h"
#include "UI/NowPlaying/KaraokeStep.h"
#include "UI/NowPlaying/NowPlayingLayout.h"
#include "UI/NowPlaying/NpPanel.h"
#include "UI/NowPlaying/PanelActions.h"
#include "UI/NowPlaying/PlaybackSpeeds.h"
#include "UI/NowPlaying/ScreenDrag.h"
#include "UI/NowPlaying/WaveformItem.h"
#include "UiRig.h"
#include "support/ManualDelays.h"
#include "support/TestUtil.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Counts its paints, which may come from the render thread.
class CountedWaveform : public WaveformItem {
public:
    std::atomic<int> paints{0};
    void paint(QPainter *painter) override {
        ++paints;
        WaveformItem::paint(painter);
    }
};
} // namespace

// A playing song moves the position on every tick; the waveform repaints only when a bar changes colour.
// Each step asks for a frame and waits for it, then counts the waveform's paints in it.
TEST(WaveformItem, RepaintsOnlyWhenABarChangesColour) {
    QQuickWindow window;
    window.resize(400, 100);
    const auto wave = std::make_unique<CountedWaveform>(); // an item's parent item doesn't own it
    wave->setParentItem(window.contentItem());
    wave->setSize(QSizeF(300, 56));
    std::atomic<int> frames{0};
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    window.show();
    ASSERT_TRUE(testutil::spinUntil([&] { return wave->paints.load() >= 1; }));
    const int n = wave->bars();
    // The fraction at which bar k turns to the played colour.
    const auto turns = [&](int k) { return (BarGeometry::x(k, n, 300) + BarGeometry::barWidth / 2) / 300; };
    struct Step {
        const char *name;
        double fraction;
        int paints;
    };
    const Step steps[] = {
        {"bar 10 turns", turns(10), 1},           {"within bar 10", (turns(10) + turns(11)) / 2, 0},
        {"again within it", turns(11) - 1e-6, 0}, {"bar 11 turns", turns(11), 1},
        {"back to bar 10", turns(10), 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const int paintsBefore = wave->paints.load();
        const int framesBefore = frames.load();
        wave->setFraction(s.fraction);
        window.update();
        ASSERT_TRUE(testutil::spinUntil([&] { return frames.load() > framesBefore; }));
        EXPECT_EQ(wave->paints.load() - paintsBefore, s.paints);
    }
}

TEST(NowPlayingLayout, WideOrTallAndTheControlsWidth) {
    struct Case {
        const char *name;
        double w, h;
        bool docked;
        QSizeF artBox;
        bool wide;
        double column, controlsMax;
    };
    const Case cases[] = {
        {"phone tall", 390, 844, false, {}, false, 0, 390},
        {"phone on its side", 844, 390, false, {}, true, 354.48, 0},
        {"wide column floor", 400, 300, false, {}, true, 300, 0},
        {"wide column ceiling", 1600, 900, false, {}, true, 440, 0},
        {"docked 700 x 600 is tall", 700, 600, true, {}, false, 0, 520},
        {"docked 800 x 600 is wide", 800, 600, true, {}, true, 368, 0},
        {"docked art measured 400 x 500", 700, 600, true, {400, 500}, false, 0, 404},
        {"docked small art: at least 300", 700, 600, true, {200, 200}, false, 0, 300},
        {"docked huge art: at most 520", 700, 600, true, {900, 900}, false, 0, 520},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NowPlayingLayout l = NowPlayingLayout::of(c.w, c.h, c.docked, false, false, c.artBox, 0);
        EXPECT_EQ(l.wide, c.wide);
        EXPECT_NEAR(l.column, c.column, 1e-9);
        EXPECT_NEAR(l.controlsMax, c.controlsMax, 1e-9);
        EXPECT_EQ(l.topPad, c.docked ? 4 : 20);
        EXPECT_EQ(l.bottomPad, c.docked ? 4 : 8);
    }
    // On a dual-screen device the art never grows taller than the controls beside it.
    EXPECT_EQ(NowPlayingLayout::of(844, 390, false, true, false, {}, 300, true).panelMaxHeight, 300);
    EXPECT_EQ(NowPlayingLayout::of(844, 390, false, true, false, {}, 300, false).panelMaxHeight, 0);
    EXPECT_EQ(NowPlayingLayout::of(844, 390, false, true, true, {}, 0, true).bottomPad, 6);
}

TEST(ControlsMetrics, NarrowBelow312AndCompactDocked) {
    const ControlsMetrics wide = ControlsMetrics::of(390, false, false, false, false, true);
    EXPECT_FALSE(wide.narrow); // 390 - 56 = 334
    EXPECT_EQ(wide.playFrame, 80);
    EXPECT_EQ(wide.barTop, 34);
    const ControlsMetrics narrow = ControlsMetrics::of(360, false, false, false, false, true);
    EXPECT_TRUE(narrow.narrow); // 304
    EXPECT_EQ(narrow.sideWidth, 36);
    EXPECT_EQ(narrow.symbol, 28);
    EXPECT_EQ(narrow.box, 52);
    EXPECT_EQ(narrow.playSymbol, 42);
    EXPECT_EQ(narrow.playFrame, 64);
    const ControlsMetrics docked = ControlsMetrics::of(368, true, true, false, false, true);
    EXPECT_EQ(docked.margin, 14);
    EXPECT_TRUE(docked.compact);
    EXPECT_EQ(docked.rowHeight, 76);
    EXPECT_EQ(docked.barTop, 14);
    EXPECT_EQ(ControlsMetrics::of(390, false, false, false, false, false).barTop, 30);
    EXPECT_EQ(ControlsMetrics::of(390, false, false, false, true, true).titleTop, 30);
}

TEST(KaraokeStep, OnShowsLyricsThenOff) {
    struct Case {
        const char *name;
        bool on, lyricsShown;
        bool toggle, after;
        int panel, deckPage;
    };
    const Case cases[] = {
        {"off: switch on, show lyrics", false, false, true, true, NpPanel::Lyrics, DeckPage::Lyrics},
        {"on, lyrics hidden: only show them", true, false, false, true, NpPanel::Lyrics, DeckPage::Lyrics},
        {"on, lyrics showing: off, back to art or stems", true, true, true, false, NpPanel::Art, DeckPage::Stems},
        {"off while lyrics show: switch on", false, true, true, true, NpPanel::Lyrics, DeckPage::Lyrics},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KaraokeStep s = KaraokeStep::of(c.on, c.lyricsShown);
        EXPECT_EQ(s.toggle, c.toggle);
        EXPECT_EQ(s.karaoke, c.after);
        EXPECT_EQ(s.panel, c.panel);       // full screen
        EXPECT_EQ(s.deckPage, c.deckPage); // docked
    }
}

TEST(PlaybackSpeeds, EightLabels) {
    QStringList labels;
    for (double s : PlaybackSpeeds::all())
        labels << PlaybackSpeeds::label(s);
    EXPECT_EQ(labels, (QStringList{"0.5×", "0.75×", "0.9×", "1×", "1.1×", "1.25×", "1.5×", "2×"}));
}

TEST(DisplayTraits, FoldedOnlyInTheRegularSizeClass) {
    EXPECT_TRUE(DisplayTraits::foldedFor(24, true));
    EXPECT_FALSE(DisplayTraits::foldedFor(24, false)); // landscape
    EXPECT_FALSE(DisplayTraits::foldedFor(20, true));
    DisplayTraits desktop;
    EXPECT_FALSE(desktop.folded());
}

TEST(BarGeometry, TimesCountsAndValues) {
    EXPECT_EQ(BarGeometry::elapsed(65900), "1:05");
    EXPECT_EQ(BarGeometry::remaining(65900, 205900), "-2:20");
    EXPECT_EQ(BarGeometry::fraction(5000, 0), 0);
    EXPECT_EQ(BarGeometry::fraction(500000, 1000), 1);
    EXPECT_EQ(BarGeometry::count(20), 8);
    EXPECT_EQ(BarGeometry::count(334), 72);
    // The first bar touches the left edge, the last the right.
    EXPECT_DOUBLE_EQ(BarGeometry::x(0, 72, 334), 0);
    EXPECT_NEAR(BarGeometry::x(71, 72, 334) + BarGeometry::barWidth, 334, 1e-9);
    EXPECT_EQ(BarGeometry::values({}, 8), QList<float>(8, 0.28f));
    // More values than bars: each bar shows the largest it covers; fewer: neighbours repeat.
    EXPECT_EQ(BarGeometry::values({0.1f, 0.9f, 0.2f, 0.3f}, 2), (QList<float>{0.9f, 0.3f}));
    EXPECT_EQ(BarGeometry::values({0.1f, 0.9f}, 4), (QList<float>{0.1f, 0.1f, 0.9f, 0.9f}));
    // Level 0: 14 % of the variable part stays; 0.5 and 1.
    EXPECT_NEAR(BarGeometry::volumeScale(0), 0.14, 1e-9);
    EXPECT_NEAR(BarGeometry::volumeScale(1), 1, 1e-9);
    EXPECT_NEAR(BarGeometry::volumeScale(0.5), std::pow(0.5, 0.75) * 0.86 + 0.14, 1e-6);
    EXPECT_NEAR(BarGeometry::height(0.14, 56, 1), 0.14 * 53.3 + 2.7, 1e-9);
    EXPECT_FALSE(BarGeometry::played(0, 334, 0)); // duration 0: nothing played
    EXPECT_EQ(BarGeometry::percent(0.85f), "85%");
    EXPECT_EQ(BarGeometry::percent(0), "0%");
    EXPECT_EQ(BarGeometry::levelSymbol(0), "speaker.slash.fill");
    EXPECT_EQ(BarGeometry::levelSymbol(0.5), "speaker.wave.2.fill");
}

namespace {
struct DragRun {
    AxisLockDrag drag;
    QList<double> levels;
    QList<qint64> seeks;
    int haptics = 0;
    double master;
    explicit DragRun(double master, qint64 duration = 200000, double width = 300) : master(master) {
        drag.setBarWidth(width);
        drag.setProperty("durationMs", duration);
        QObject::connect(&drag, &AxisLockDrag::setMaster, [this](double l) {
            levels << l;
            this->master = l;
        });
        QObject::connect(&drag, &AxisLockDrag::seek, [this](qint64 ms) { seeks << ms; });
        QObject::connect(&drag, &AxisLockDrag::haptic, [this] { ++haptics; });
    }
    void path(std::initializer_list<std::pair<double, double>> moves, double x0 = 100) {
        for (const auto &[dx, dy] : moves)
            drag.change(dx, dy, x0 + dx, master);
    }
};
} // namespace

TEST(AxisLockDrag, LocksOnTheFirstAxisPast8) {
    struct Case {
        const char *name;
        double dx, dy;
        int axis;
    };
    const Case cases[] = {
        {"10 right 9 up: horizontal", 10, -9, AxisLockDrag::Horizontal},
        {"9 right 10 up: vertical", 9, -10, AxisLockDrag::Vertical},
        {"8 and 8: nothing", 8, -8, AxisLockDrag::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragRun r(0.5);
        r.path({{c.dx, c.dy}});
        EXPECT_EQ(r.drag.axis(), c.axis);
        EXPECT_EQ(r.haptics, c.axis == AxisLockDrag::None ? 0 : 1);
        r.drag.end(100 + c.dx);
        EXPECT_EQ(r.drag.axis(), AxisLockDrag::None);
        // A tap seeks where the finger lifts; a scrub where it was; a volume drag never.
        if (c.axis == AxisLockDrag::Vertical)
            EXPECT_TRUE(r.seeks.isEmpty());
        else
            EXPECT_EQ(r.seeks, QList<qint64>{qint64(std::floor((100 + c.dx) / 300 * 200000))});
    }
}

TEST(AxisLockDrag, VolumeUp126FromHalfReachesFullWithTwoHaptics) {
    DragRun r(0.5);
    r.path({{0, -9}, {0, -60}, {0, -126}});
    EXPECT_DOUBLE_EQ(r.levels.last(), 1.0);
    EXPECT_EQ(r.haptics, 2); // the lock and reaching 1
    r.path({{0, -200}});     // further up: nothing more
    EXPECT_EQ(r.haptics, 2);
    r.path({{0, -110}, {0, -130}}); // back below and up again: again
    EXPECT_EQ(r.haptics, 3);
    r.drag.end(100);
    EXPECT_TRUE(r.seeks.isEmpty());
    DragRun down(0.2);
    down.path({{0, 9}, {0, 100}});
    EXPECT_DOUBLE_EQ(down.levels.last(), 0.0);
    EXPECT_EQ(down.haptics, 2);
}

TEST(AxisLockDrag, ScrubSeeksOnceOnRelease) {
    DragRun r(0.5);
    r.path({{20, 0}, {100, 2}, {500, 3}});
    EXPECT_TRUE(r.drag.scrubbing());
    EXPECT_DOUBLE_EQ(r.drag.scrub(), 1.0);
    EXPECT_TRUE(r.seeks.isEmpty()); // the player is not touched while scrubbing
    r.drag.end(600);
    EXPECT_EQ(r.seeks, QList<qint64>{200000}); // the far right: the full duration
    EXPECT_FALSE(r.drag.scrubbing());
    DragRun zero(0.5, 0);
    zero.drag.end(150);
    EXPECT_EQ(zero.seeks, QList<qint64>{0}); // duration 0: a tap seeks 0
}

TEST(HoldTracker, TapHoldAndMovedPress) {
    struct Case {
        const char *name;
        bool canHold;
        double moveBy; // before the hold is due
        int heldMs;
        int taps, holds;
    };
    const Case cases[] = {
        {"quick tap", true, 0, 200, 1, 0},
        {"held 0.5 s: hold once, release nothing", true, 0, 500, 0, 1},
        {"moved 11 pt first: no hold, a tap", true, 11, 800, 1, 0},
        {"moved 10 pt: still a hold", true, 10, 600, 0, 1},
        {"no hold: a 2 s press is a tap", false, 0, 2000, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualDelays delays;
        HoldTracker t(delays);
        t.setCanHold(c.canHold);
        int taps = 0, holds = 0;
        QObject::connect(&t, &HoldTracker::tapped, [&] { ++taps; });
        QObject::connect(&t, &HoldTracker::held, [&] { ++holds; });
        t.press(50, 50);
        delays.advance(100);
        t.move(50 + c.moveBy, 50);
        delays.advance(c.heldMs - 100);
        t.release(true);
        delays.advance(1000);
        EXPECT_EQ(taps, c.taps);
        EXPECT_EQ(holds, c.holds);
    }
    // Two holds in a row each fire; a press after a hold starts clean.
    ManualDelays delays;
    HoldTracker t(delays);
    t.setCanHold(true);
    QSignalSpy held(&t, &HoldTracker::held), tapped(&t, &HoldTracker::tapped);
    for (int i = 0; i < 2; ++i) {
        t.press(0, 0);
        delays.advance(500);
        t.release(true);
    }
    t.press(0, 0);
    delays.advance(100);
    t.release(true);
    EXPECT_EQ(held.count(), 2);
    EXPECT_EQ(tapped.count(), 1);
}

namespace {
struct ScreenRun {
    ManualDelays delays;
    FrameBoost boost{NowPlayingDeps{.delays = &delays}};
    ScreenDrag drag;
    explicit ScreenRun(bool docked = false) {
        drag.setProperty("docked", docked);
        drag.setProperty("screenH", 844.0);
        drag.setProperty("boost", QVariant::fromValue(&boost));
    }
    // A drag from `start` through `dy` steps, let go with velocity vy.
    int run(QPointF start, double dx, double dy, double vy = 0, bool header = false) {
        for (int k = 1; k <= 4; ++k)
            drag.change(start, dx * k / 4, dy * k / 4, header);
        return drag.end(start, dx, dy, vy, header);
    }
};
} // namespace

TEST(ScreenDrag, PulledFromTheTopBand) {
    struct Case {
        const char *name;
        QPointF start;
        double dx, dy, vy;
        bool header;
        int outcome;
        double maxY; // the furthest the screen moved
    };
    const Case cases[] = {
        {"200 pt down the screen: nothing", {100, 200}, 0, 200, 0, false, ScreenDrag::Rest, 0},
        {"slow 100 pt springs back", {100, 40}, 0, 100, 0, false, ScreenDrag::Rest, 100},
        {"130 pt dismisses", {100, 40}, 0, 130, 0, false, ScreenDrag::Dismiss, 130},
        {"60 pt flick predicted past 300", {100, 40}, 0, 60, 600, false, ScreenDrag::Dismiss, 60},
        {"sideways: nothing", {100, 40}, 140, 130, 0, false, ScreenDrag::Rest, 0},
        {"grabber from anywhere", {100, 500}, 0, 130, 0, true, ScreenDrag::Dismiss, 130},
        {"60 up opens the queue", {100, 500}, 0, -60, 0, false, ScreenDrag::OpenQueue, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRun r;
        double maxY = 0;
        QObject::connect(&r.drag, &ScreenDrag::yChanged, [&] { maxY = std::max(maxY, r.drag.y()); });
        EXPECT_EQ(r.run(c.start, c.dx, c.dy, c.vy, c.header), c.outcome);
        EXPECT_EQ(maxY, c.maxY);
        if (c.outcome != ScreenDrag::Dismiss)
            EXPECT_EQ(r.drag.y(), 0);
    }
}

TEST(ScreenDrag, QueueSwipeNeedsTheSettingAndNeverFromTheMixer) {
    ScreenRun off;
    off.drag.setProperty("swipeUpQueue", false);
    EXPECT_EQ(off.run({100, 500}, 0, -60), ScreenDrag::Rest);
    ScreenRun mixer;
    mixer.drag.setProperty("panel", int(NpPanel::Mixer));
    EXPECT_EQ(mixer.run({100, 10}, 0, -60, 0, true), ScreenDrag::Rest);
    ScreenRun lyrics;
    lyrics.drag.setProperty("panel", int(NpPanel::Lyrics));
    EXPECT_EQ(lyrics.run({100, 10}, 0, -60, 0, true), ScreenDrag::OpenQueue);
    // Folded, the artwork is a handle too.
    ScreenRun folded;
    folded.drag.setProperty("folded", true);
    folded.drag.setProperty("artFrame", QRectF(0, 100, 400, 400));
    EXPECT_EQ(folded.run({100, 200}, 0, 130), ScreenDrag::Dismiss);
}

TEST(ScreenDrag, DockedNeverMovesButStillStopsTheBoost) {
    ScreenRun r(true);
    int moves = 0;
    QObject::connect(&r.drag, &ScreenDrag::yChanged, [&] { ++moves; });
    EXPECT_EQ(r.run({100, 10}, 0, 300, 2000, true), ScreenDrag::Rest);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(r.boost.runs(), 0);
    // Under 20 pt a drag is not one: no move, no stop.
    ScreenRun small;
    small.drag.change({100, 10}, 0, 19, false);
    EXPECT_EQ(small.drag.y(), 0);
    EXPECT_EQ(small.drag.end({100, 10}, 0, 19, 0, false), ScreenDrag::Rest);
}

TEST(FrameBoost, TwoDragsAFewTenthsApartAreOneRun) {
    ScreenRun r;
    r.run({100, 10}, 0, 100);
    EXPECT_TRUE(r.boost.running());
    r.delays.advance(300);
    r.run({100, 10}, 0, 100); // within 0.6 s: the first stop does nothing
    r.delays.advance(400);    // 0.7 s after the first end
    EXPECT_TRUE(r.boost.running());
    EXPECT_EQ(r.boost.runs(), 1);
    r.delays.advance(200); // 0.6 s after the second end
    EXPECT_FALSE(r.boost.running());
    EXPECT_EQ(r.boost.runs(), 1);
}

TEST(AxisLockDrag, ACancelledGestureSeeksNowhere) {
    for (const auto &moves : {std::initializer_list<std::pair<double, double>>{},
                              std::initializer_list<std::pair<double, double>>{{40, 2}, {80, 3}}}) {
        DragRun r(0.5);
        r.path(moves);
        r.drag.cancel();
        EXPECT_TRUE(r.seeks.isEmpty());
        EXPECT_FALSE(r.drag.scrubbing());
        EXPECT_EQ(r.drag.axis(), AxisLockDrag::None);
    }
}

// The panel buttons: full screen each opens its panel and closes it again; docked the panel stays the
// artwork and only the mixer button opens the deck, on its Stems page.
TEST(PanelActions, PanelButtonsFullScreenAndDocked) {
    UiRig rig;
    Ui &ui = rig.ui();
    ui.setDeck(false);
    using P = NpPanel::Value;
    EXPECT_EQ(PanelActions::show(&ui, false, P::Art, P::Mixer), P::Mixer);
    EXPECT_EQ(PanelActions::show(&ui, false, P::Mixer, P::Mixer), P::Art);
    EXPECT_EQ(PanelActions::show(&ui, false, P::Mixer, P::Queue), P::Queue);
    EXPECT_EQ(PanelActions::show(&ui, false, P::Queue, P::Queue), P::Art);
    EXPECT_FALSE(ui.deck());

    EXPECT_EQ(PanelActions::show(&ui, true, P::Art, P::Queue), P::Art);
    EXPECT_FALSE(ui.deck());
    ui.showDeck(DeckPage::Lyrics);
    EXPECT_EQ(PanelActions::show(&ui, true, P::Art, P::Mixer), P::Art);
    EXPECT_TRUE(ui.deck());
    EXPECT_EQ(ui.deckPage(), DeckPage::Stems);
    EXPECT_EQ(PanelActions::show(nullptr, true, P::Art, P::Mixer), P::Art); // no navigation yet: nothing
}

TEST(PanelActions, MixerButtonLit) {
    struct Case {
        bool docked;
        int panel;
        bool hasDeckTab, deck;
        int deckPage;
        bool on;
    } cases[] = {
        {false, NpPanel::Mixer, false, false, DeckPage::Lyrics, true},
        {false, NpPanel::Art, true, true, DeckPage::Stems, false}, // full screen the deck does not count
        {false, NpPanel::Queue, false, false, DeckPage::Stems, false},
        {true, NpPanel::Art, true, true, DeckPage::Stems, true},
        {true, NpPanel::Mixer, true, true, DeckPage::Eq, false}, // docked the panel does not count
        {true, NpPanel::Art, true, false, DeckPage::Stems, false},
        {true, NpPanel::Art, false, true, DeckPage::Stems, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanelActions::mixerOn(c.docked, c.panel, c.hasDeckTab, c.deck, c.deckPage), c.on)
            << c.docked << " " << c.panel << " " << c.hasDeckTab << c.deck << " " << c.deckPage;
}

// The output button: docked the deck's equaliser page; full screen the equaliser screen, pushed once
// on the Settings tab and the cover closed.
TEST(PanelActions, RouteButton) {
    UiRig rig;
    Ui &ui = rig.ui();
    PanelActions::route(&ui, true);
    EXPECT_TRUE(ui.deck());
    EXPECT_EQ(ui.deckPage(), DeckPage::Eq);
    EXPECT_EQ(ui.depth(Tab::Settings), 0);

    ui.setNowPlayingOpen(true);
    PanelActions::route(&ui, false);
    EXPECT_FALSE(ui.nowPlayingOpen());
    EXPECT_FALSE(ui.deck());
    EXPECT_EQ(ui.tab(), Tab::Settings);
    ASSERT_EQ(ui.path(Tab::Settings).size(), 1);
    EXPECT_EQ(ui.path(Tab::Settings).last().kind(), Route::Eq);
    PanelActions::route(&ui, false); // already on top: not pushed again
    EXPECT_EQ(ui.path(Tab::Settings).size(), 1);
    PanelActions::route(nullptr, false);
}

// The artist line opens the artist's page in the library, named by the song; a song without an
// artist key opens nothing.
TEST(PanelActions, ArtistTap) {
    UiRig rig;
    Ui &ui = rig.ui();
    ui.setNowPlayingOpen(true);
    EXPECT_FALSE(PanelActions::openArtist(&ui, QString(), QStringLiteral("Ann Arbor")));
    EXPECT_TRUE(ui.nowPlayingOpen());
    EXPECT_EQ(ui.depth(Tab::Library), 0);

    EXPECT_TRUE(PanelActions::openArtist(&ui, QStringLiteral("ar-7"), QStringLiteral("Ann Arbor")));
    EXPECT_FALSE(ui.nowPlayingOpen());
    EXPECT_EQ(ui.tab(), Tab::Library);
    ASSERT_EQ(ui.path(Tab::Library).size(), 1);
    const Route r = ui.path(Tab::Library).last();
    ASSERT_EQ(r.kind(), Route::ArtistPage);
    ASSERT_TRUE(r.artist());
    EXPECT_EQ(r.artist()->ratingKey, QStringLiteral("ar-7"));
    EXPECT_EQ(r.artist()->title, QStringLiteral("Ann Arbor"));
    EXPECT_EQ(r.artist()->sortTitle, QStringLiteral("Ann Arbor"));
    EXPECT_FALSE(r.artist()->thumb);
}

// The queue handle: up past 50 pt opens the queue (only with "swipeUpQueue"), down past 50 pt closes
// it, and a swipe more sideways than vertical does nothing.
TEST(PanelActions, QueueHandleSwipe) {
    struct Case {
        double dx, dy;
        int panel;
        bool swipeUpQueue;
        bool toggles;
    } cases[] = {
        {0, -51, NpPanel::Art, true, true},    {0, -50, NpPanel::Art, true, false},
        {0, -51, NpPanel::Art, false, false},  {0, -80, NpPanel::Mixer, true, true},
        {0, 80, NpPanel::Art, true, false}, // down with the queue shut
        {0, 51, NpPanel::Queue, false, true},  {0, 50, NpPanel::Queue, true, false},
        {0, -80, NpPanel::Queue, true, false}, // up with the queue open
        {80, -80, NpPanel::Art, true, false},  // as sideways as vertical
        {79, -80, NpPanel::Art, true, true},   {-90, 60, NpPanel::Queue, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanelActions::handleSwipe(c.dx, c.dy, c.panel, c.swipeUpQueue), c.toggles)
            << c.dx << "," << c.dy << " panel " << c.panel << " setting " << c.swipeUpQueue;
}
