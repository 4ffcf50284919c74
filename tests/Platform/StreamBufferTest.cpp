#include "Platform/StreamBuffer.h"

#include <gtest/gtest.h>

namespace {
constexpr qint64 s = 1'000'000'000;
constexpr qint64 t0 = 1000 * s; // an uptime well above 0
} // namespace

// The buffer's size along a session: underruns grow it by half up to the bound; each 20 s of clean
// playing (pauses not counted) shrinks it by a third, never below its start.
TEST(StreamBuffer, GrowsAfterUnderrunsAndShrinksBackAfterCleanPlaying) {
    StreamBuffer b(60, 500);
    EXPECT_EQ(b.ms(), 60);
    EXPECT_FALSE(b.played(t0));
    const int grown[] = {90, 135, 202, 303, 454, 500};
    qint64 at = t0;
    for (const int ms : grown) {
        at += s;
        EXPECT_TRUE(b.underrun(at));
        EXPECT_EQ(b.ms(), ms);
    }
    EXPECT_FALSE(b.underrun(at += s)) << "at the bound";
    EXPECT_EQ(b.ms(), 500);

    enum Kind { play, pause, underrun }; // played on; paused for `after`, then played; an underrun
    struct Step {
        const char *what;
        qint64 after; // since the step before
        Kind kind;
        bool shrinks;
        int ms;
    };
    const Step steps[] = {
        {"19 s of clean playing", 19 * s, play, false, 500},
        {"20 s", 1 * s, play, true, 333},
        {"a pause of a minute is no clean playing", 60 * s, pause, false, 333},
        {"19 s more", 19 * s, play, false, 333},
        {"20 s since the last step", 1 * s, play, true, 222},
        {"an underrun starts the count again", 0, underrun, false, 333},
        {"15 s", 15 * s, play, false, 333},
        {"20 s", 5 * s, play, true, 222},
        {"40 s", 20 * s, play, true, 148},
        {"60 s", 20 * s, play, true, 98},
        {"80 s", 20 * s, play, true, 65},
        {"100 s: the start", 20 * s, play, true, 60},
        {"never below it", 60 * s, play, false, 60},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        if (st.kind == underrun) {
            EXPECT_TRUE(b.underrun(at));
        } else if (st.kind == pause) {
            b.paused(at);
            at += st.after;
            EXPECT_FALSE(b.played(at));
        } else {
            at += st.after;
            EXPECT_EQ(b.played(at), st.shrinks);
        }
        EXPECT_EQ(b.ms(), st.ms);
    }
}

TEST(StreamBuffer, CleanTimeAddsUpAcrossPauses) {
    StreamBuffer b(150, 500);
    qint64 at = t0;
    b.underrun(at);
    b.paused(at);
    EXPECT_EQ(b.ms(), 225);
    // Four runs of 6 s each with pauses between: 24 s of clean playing in all.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(b.played(at += 10 * s)) << i; // resumes after the pause
        if (i < 3) {
            EXPECT_FALSE(b.played(at += 6 * s)) << i;
            b.paused(at);
        }
    }
    EXPECT_TRUE(b.played(at += 6 * s));
    EXPECT_EQ(b.ms(), 150);
}
