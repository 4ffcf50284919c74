/*
 * Checks when the interface asks for an orientation and when it reopens the cover, on a clock that
 * moves only through delays.advance. Folding, unfolded and split states ask after 450 ms, and an
 * ordinary device asks at once. A delayed request is checked again when its time comes, so one
 * that was replaced or no longer fits the state is dropped without a request or a log line. The
 * spies on the orientation are attached before the action, since an immediate request would
 * otherwise be missed.
 */
#include "UiRig.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(UiTiming, TwoLocksWithinTheDelayApplyOnlyTheSecond) {
    UiRig rig({}, /*duoSeen*/ true);
    QSignalSpy asked(&rig.orientation, &Orientation::requested);
    rig.ui().resumed(); // folded: portrait after 0.45 s
    rig.delays.advance(300);
    rig.ui().resumed();      // supersedes the first
    // 300 + 150 = 450 ms since the first call. The second is due at 300 + 450 = 750 ms, which the
    // next advance reaches.
    rig.delays.advance(150); // the first's time: nothing
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(rig.logLines("lock "), 0);
    rig.delays.advance(300); // the second's time
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), Orientation::portrait);
    EXPECT_EQ(rig.orientation.mask(), Orientation::portrait);
    EXPECT_EQ(rig.logLines("lock portrait split=false unfolded=false"), 1);
}

TEST(UiTiming, SplitLocksLandscapeAfterTheDelay) {
    UiRig rig;
    QSignalSpy asked(&rig.orientation, &Orientation::requested);
    rig.ui().setSplit(true);
    EXPECT_EQ(rig.logLines("split true"), 1);
    // One millisecond short of the 450 ms delay, so the next step of 1 pins the exact moment.
    rig.delays.advance(449);
    EXPECT_EQ(asked.count(), 0);
    rig.delays.advance(1);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(rig.orientation.mask(), Orientation::landscape);
    EXPECT_EQ(rig.logLines("lock landscape split=true unfolded=false"), 1);
    // The phone-style retries keep the mask and never ask anew.
    rig.delays.advance(5000);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(rig.orientation.mask(), Orientation::landscape);
}

TEST(UiTiming, AStaleMaskIsDroppedWithoutALogLine) {
    UiRig rig;
    QSignalSpy asked(&rig.orientation, &Orientation::requested);
    rig.ui().setUnfolded(true);  // delayed landscape
    rig.ui().setUnfolded(false); // an ordinary device again: all but upside down at once, same generation
    // The clock has not moved yet, so this request came straight from the second write.
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), Orientation::allButUpsideDown);
    rig.delays.advance(1000);
    EXPECT_EQ(asked.count(), 1); // the landscape request no longer matches
    EXPECT_EQ(rig.orientation.mask(), Orientation::allButUpsideDown);
    EXPECT_EQ(rig.logLines("lock "), 0);
    EXPECT_EQ(rig.logLines("unfolded true"), 1);
    EXPECT_EQ(rig.logLines("unfolded false"), 1);
}

TEST(UiTiming, AnOrdinaryDeviceLocksAtOnce) {
    UiRig rig;
    QSignalSpy asked(&rig.orientation, &Orientation::requested);
    rig.ui().resumed();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), Orientation::allButUpsideDown);
    // Pins the number behind allButUpsideDown, which the line above compares only by name.
    EXPECT_EQ(rig.orientation.mask(), 26);
    EXPECT_EQ(rig.logLines("lock "), 0);
}

TEST(UiTiming, TrailingInsetMarksAFoldingDevice) {
    // A device counts as folding when the inset is over 20 while it is upright and not split; each
    // row after the passing one breaks a single condition.
    struct Case {
        const char *name;
        double inset;
        bool upright;
        bool split;
        bool duo;
    };
    const Case cases[] = {
        {"exactly 20 is not", 20.0, true, false, false},
        {"20.5 upright is", 20.5, true, false, true},
        {"not upright is not", 30.0, false, false, false},
        {"split is not", 30.0, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UiRig rig;
        if (c.split)
            rig.ui().setSplit(true);
        // Attached after setSplit, so only a change caused by sawInsets is counted.
        QSignalSpy folded(&rig.ui(), &Ui::foldedChanged);
        rig.ui().sawInsets(c.inset, c.upright);
        EXPECT_EQ(rig.ui().duo(), c.duo);
        // The finding is also stored, which is what lets the next start know it without seeing the
        // insets again.
        EXPECT_EQ(rig.settings.value(QStringLiteral("duoSeen")).toBool(false), c.duo);
        EXPECT_EQ(rig.ui().folded(), c.duo && !c.split);
        EXPECT_EQ(folded.count(), c.duo && !c.split ? 1 : 0);
    }
    // A later launch starts as a folding device.
    UiRig again({}, true);
    EXPECT_TRUE(again.ui().duo());
    EXPECT_TRUE(again.ui().folded());
}

TEST(UiTiming, FoldedDeviceBackFromBackgroundOpensTheCoverIfStillDue) {
    struct Case {
        const char *name;
        bool dropCurrent;
        bool opened;
    };
    const Case cases[] = {{"still due", false, true}, {"nothing current any more", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UiRig rig({}, true);
        rig.player.setCurrent(QStringLiteral("k"));
        // Must come before resumed, which clears the flag and starts the 180 ms wait for the
        // cover.
        rig.ui().setAway(true);
        rig.ui().resumed();
        EXPECT_FALSE(rig.ui().away());
        rig.delays.advance(179);
        EXPECT_FALSE(rig.ui().nowPlayingOpen());
        // The item is dropped 1 ms before the wait ends, which shows that the current item is
        // looked at when the time comes, not when the wait starts.
        if (c.dropCurrent)
            rig.player.setCurrent({});
        rig.delays.advance(1);
        EXPECT_EQ(rig.ui().nowPlayingOpen(), c.opened);
        EXPECT_EQ(rig.overlays().level(), c.opened ? 1 : 0);
    }
    // Not away: no cover.
    UiRig rig({}, true);
    rig.player.setCurrent(QStringLiteral("k"));
    rig.ui().resumed();
    // Well past the 180 ms, so a cover that was merely late would show.
    rig.delays.advance(1000);
    EXPECT_FALSE(rig.ui().nowPlayingOpen());
}
