#include "Engine/FloatRing.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<float> frames(int from, int count) {
    std::vector<float> v;
    for (int i = from; i < from + count; ++i) {
        v.push_back(float(i));
        v.push_back(-float(i));
    }
    return v;
}

} // namespace

TEST(FloatRing, TenFramesThroughFourFrameRingArriveInOrderAcrossTheWrap) {
    FloatRing ring(4);
    ASSERT_EQ(ring.capacityFrames(), 4);
    const auto src = frames(0, 10);
    std::atomic<bool> wrote{false};
    std::thread writer([&] { wrote = ring.write(src.data(), qint64(src.size())); });

    std::vector<float> got;
    QElapsedTimer t;
    t.start();
    while (got.size() < src.size() && t.elapsed() < 5000) {
        float buf[6] = {};
        const qint64 n = ring.read(buf, 3);
        got.insert(got.end(), buf, buf + 2 * n);
        if (n == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(wrote);
    EXPECT_EQ(got, src);
    EXPECT_EQ(ring.queuedFrames(), 0);
}

TEST(FloatRing, AbortWhileWaitingReturnsFalseWithinASliceHavingWrittenPart) {
    FloatRing ring(4);
    const auto src = frames(0, 10);
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        const bool ok = ring.write(src.data(), qint64(src.size()), [&] { return stop.load(); });
        EXPECT_FALSE(ok);
        returned = true;
    });
    while (ring.queuedFrames() < 4)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stop = true; // no signal: the writer must notice on its own, at the end of its slice
    QElapsedTimer t;
    t.start();
    while (!returned && t.elapsed() < testutil::kHangMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned) << "the writer slept on without looking at its abort test";
    ring.signal(); // lets a writer that never looked end all the same
    writer.join();
    EXPECT_EQ(ring.queuedFrames(), 4);
    float buf[8];
    ASSERT_EQ(ring.read(buf, 4), 4);
    EXPECT_EQ(std::vector<float>(buf, buf + 8), frames(0, 4));
}

TEST(FloatRing, ReadOnEmptyRingReturnsZeroAndLeavesDestination) {
    FloatRing ring(16);
    float buf[4] = {7, 7, 7, 7};
    EXPECT_EQ(ring.read(buf, 2), 0);
    for (float v : buf)
        EXPECT_EQ(v, 7.0f);
    EXPECT_EQ(ring.read(buf, 0), 0);
}

TEST(FloatRing, WriterSleepsUntilAQuarterIsFree) {
    FloatRing ring(100);
    // An hour between the writer's own looks: whatever fills the ring within the test's patience woke it.
    ring.setWriterSlice(std::chrono::hours(1));
    const auto src = frames(0, 200);
    std::thread writer([&] { ring.write(src.data(), qint64(src.size())); });
    while (ring.queuedFrames() < 100)
        std::this_thread::yield();
    std::vector<float> sink(400);
    ASSERT_EQ(ring.read(sink.data(), 10), 10); // 10 free frames: below a quarter, no wake-up
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(ring.queuedFrames(), 90);
    ASSERT_EQ(ring.read(sink.data(), 20), 20); // 30 free frames: a quarter, the writer wakes at once
    QElapsedTimer t;
    t.start();
    while (ring.queuedFrames() < 100 && t.elapsed() < testutil::kHangMs)
        std::this_thread::yield();
    EXPECT_EQ(ring.queuedFrames(), 100) << "the writer slept on";
    ring.reset(true); // lets the writer finish
    while (ring.queuedFrames() < 70)
        std::this_thread::yield();
    writer.join();
}

// A decoder fills only its first fill until the mixer has taken half of it, and again after a seek's reset.
// A write that fits copies in one piece, so a ring without the hold would jump past the first fill at once.
TEST(FloatRing, FirstFillHoldsTheWriterUntilHalfIsTakenAndAgainAfterAReset) {
    FloatRing ring(100);
    ring.setFirstFill(20);
    ring.setWriterSlice(std::chrono::hours(1)); // only a read or a reset wakes the writer
    std::vector<float> sink(400);
    for (const qint64 total : {100, 30}) {
        const auto src = frames(0, int(total));
        std::thread writer([&] { ring.write(src.data(), qint64(src.size())); });
        ASSERT_TRUE(testutil::spinUntil([&] { return ring.queuedFrames() >= 20; }));
        EXPECT_EQ(ring.queuedFrames(), 20) << "the writer went past its first fill";
        ASSERT_EQ(ring.read(sink.data(), 5), 5); // a quarter taken: the writer only tops the first fill up
        ASSERT_TRUE(testutil::spinUntil([&] { return ring.queuedFrames() == 20; }));
        ASSERT_EQ(ring.read(sink.data(), 5), 5); // half taken: the whole ring
        ASSERT_TRUE(testutil::spinUntil([&] { return ring.queuedFrames() == total - 10; }));
        writer.join();
        ring.reset();
    }
}

TEST(FloatRing, ResetEmptiesAndClearsEndOfStream) {
    FloatRing ring(8);
    const auto src = frames(0, 5);
    ASSERT_TRUE(ring.write(src.data(), qint64(src.size())));
    ring.setEndOfStream();
    auto s = ring.status();
    EXPECT_EQ(s.queuedFrames, 5);
    EXPECT_TRUE(s.endOfStream);
    ring.reset();
    s = ring.status();
    EXPECT_EQ(s.queuedFrames, 0);
    EXPECT_FALSE(s.endOfStream);
    // Positions keep growing: new data after the reset reads back intact across the wrap.
    const auto more = frames(100, 6);
    ASSERT_TRUE(ring.write(more.data(), qint64(more.size())));
    std::vector<float> got(12);
    ASSERT_EQ(ring.read(got.data(), 6), 6);
    EXPECT_EQ(got, more);
}

TEST(FloatRing, ZeroCountWriteSucceedsAtOnce) {
    FloatRing ring(1);
    EXPECT_TRUE(ring.write(nullptr, 0));
    EXPECT_TRUE(ring.write(nullptr, -3));
}

// The writer takes back the newest frames it wrote, down to a kept lead, never what the reader took.
TEST(FloatRing, UnwriteTakesBackTheNewestDownToWhatIsKept) {
    struct Row {
        const char *what;
        qint64 written, read, keep;
        qint64 dropped, left;
    };
    const Row rows[] = {
        {"keeps the oldest", 10, 0, 4, 6, 4}, {"keeps more than it holds", 10, 0, 20, 0, 10},
        {"keeps nothing", 10, 0, 0, 10, 0},   {"counts from what is still queued", 10, 7, 2, 1, 2},
        {"across the wrap", 20, 12, 1, 7, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        FloatRing ring(16);
        std::vector<float> v(size_t(2 * r.written));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(i);
        std::vector<float> out(2 * 16);
        qint64 pos = 0;
        for (qint64 done = 0; done < r.written;) {
            const qint64 n = std::min<qint64>(8, r.written - done);
            ASSERT_TRUE(ring.write(v.data() + 2 * done, 2 * n));
            done += n;
            const qint64 take = std::min(r.read - pos, qint64(8));
            if (take > 0)
                pos += ring.read(out.data(), take);
        }
        std::vector<float> saved(2 * 3, -9.f);
        EXPECT_EQ(ring.unwrite(r.keep, saved.data(), 3), r.dropped);
        // The first of the frames taken back are handed out, the rest of `saved` is left alone.
        for (qint64 k = 0; k < 3; ++k)
            ASSERT_EQ(saved[size_t(2 * k)], k < r.dropped ? float(2 * (r.read + r.left + k)) : -9.f) << k;
        EXPECT_EQ(ring.queuedFrames(), r.left);
        EXPECT_EQ(ring.freeFrames(), 16 - r.left);
        // What is kept is still there, in order, and a new write follows it.
        const float next[2] = {-1.f, -2.f};
        ASSERT_TRUE(ring.write(next, 2));
        ASSERT_EQ(ring.read(out.data(), 16), r.left + 1);
        for (qint64 k = 0; k < r.left; ++k)
            ASSERT_EQ(out[size_t(2 * k)], float(2 * (r.read + k))) << k;
        EXPECT_EQ(out[size_t(2 * r.left)], -1.f);
    }
}

// The reader can take again the newest frames it read, as far back as the ring keeps them and never past a
// reset, while the writer fills every frame of the ring's capacity meanwhile.
TEST(FloatRing, UnreadGivesBackWhatWasReadWhileTheWriterFillsTheRing) {
    struct Row {
        const char *what;
        qint64 read;     // frames read before the put-back
        bool resetAfter; // a reset after 6 of them
        qint64 rereadable;
        qint64 back;  // asked to put back
        qint64 given; // put back
    };
    const Row rows[] = {
        {"within what is kept", 10, false, 5, 3, 3},
        {"no further than what is kept", 10, false, 5, 9, 5},
        {"no further than the reset", 10, true, 3, 5, 3},
        {"nothing read", 0, false, 0, 2, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        FloatRing ring(8, 5);
        std::vector<float> frames(2 * 64);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = float(i / 2);
        qint64 written = 0, readTo = 0;
        std::vector<float> out(2 * 64);
        const auto topUp = [&] {
            const qint64 n = ring.freeFrames();
            ASSERT_TRUE(ring.write(frames.data() + 2 * written, 2 * n));
            written += n;
        };
        for (qint64 k = 0; k < r.read; ++k) {
            topUp();
            if (r.resetAfter && k == 6) {
                ring.reset();
                readTo = written;
            }
            readTo += ring.read(out.data(), 1);
        }
        topUp(); // every frame of the capacity written behind the read position
        EXPECT_EQ(ring.rereadableFrames(), r.rereadable);
        ASSERT_EQ(ring.unread(r.back), r.given);
        readTo -= r.given;
        EXPECT_EQ(ring.queuedFrames(), written - readTo);
        EXPECT_EQ(ring.freeFrames(), 0);
        const qint64 n = ring.read(out.data(), 64);
        ASSERT_EQ(n, written - readTo);
        for (qint64 k = 0; k < n; ++k)
            ASSERT_EQ(out[size_t(2 * k)], float(readTo + k)) << "frame " << k;
    }
}
