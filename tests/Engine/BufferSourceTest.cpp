/*
 * Checks a memory-backed source through its ring and generation number, first serving everything
 * at once, then fed step by step by the test. A seek carries a new generation, and readyGen
 * reports it once frames from the new position are available. The queue test covers ownership on
 * one thread, then order across two.
 */
#include "Engine/BufferSource.h"
#include "Engine/SpscQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {
// Both channels hold the frame's own index, so a sample read back tells which frame it came from.
std::vector<float> ramp(qint64 frames) {
    std::vector<float> v(size_t(2 * frames));
    for (qint64 k = 0; k < frames; ++k)
        v[size_t(2 * k)] = v[size_t(2 * k + 1)] = float(k);
    return v;
}
// Trims the buffer to the frames the ring really supplied, so a short read shows in the size.
std::vector<float> read(FloatRing &ring, qint64 frames) {
    std::vector<float> out(size_t(2 * frames));
    out.resize(size_t(2 * ring.read(out.data(), frames)));
    return out;
}
} // namespace

TEST(BufferSource, ServesEverythingAtOnceAndAgainFromEachSeek) {
    BufferSource s(48000, ramp(1000));
    EXPECT_EQ(s.readyGen(), 0);
    // 1000 frames at 48000 Hz last 20833.3 microseconds.
    EXPECT_EQ(s.durationUs(), 20833);
    EXPECT_TRUE(s.ring().endOfStream());
    EXPECT_EQ(s.ring().queuedFrames(), 1000);
    s.seek(1, 600);
    EXPECT_EQ(s.readyGen(), 1);
    const auto got = read(s.ring(), 1000);
    ASSERT_EQ(got.size(), 2u * 400);
    EXPECT_EQ(got[0], 600.f);
    EXPECT_EQ(got.back(), 999.f);
    s.seek(2, 5000); // past the end: an empty, ended stream
    EXPECT_EQ(s.ring().queuedFrames(), 0);
    EXPECT_TRUE(s.ring().endOfStream());
    EXPECT_EQ(s.seeks(), 2);
}

TEST(BufferSource, ScriptedFeedsStallsAnswersSeeksLateAndFails) {
    BufferSource s(44100, ramp(1000), BufferSource::Mode::scripted, 300);
    EXPECT_EQ(s.readyGen(), -1); // nothing until the test feeds
    EXPECT_EQ(s.feed(100), 100);
    EXPECT_EQ(s.readyGen(), 0);
    EXPECT_EQ(s.feed(500), 200); // as far as the ring has room
    EXPECT_FALSE(s.ring().endOfStream());
    s.seek(1, 900);
    EXPECT_EQ(s.readyGen(), 0) << "a seek is answered only when the test feeds";
    EXPECT_EQ(s.ring().queuedFrames(), 300);
    // The ring was full with 300 old frames, so taking 50 more means they were dropped first.
    EXPECT_EQ(s.feed(50), 50);
    EXPECT_EQ(s.readyGen(), 1);
    EXPECT_EQ(read(s.ring(), 10)[0], 900.f);
    // From 900 to 1000 leaves 100 frames, of which 50 were fed.
    EXPECT_EQ(s.feedAll(), 50);
    EXPECT_TRUE(s.ring().endOfStream());
    s.fail(QStringLiteral("gone"));
    EXPECT_TRUE(s.failed());
    EXPECT_EQ(s.readyGen(), StemSource::failedGen);
    EXPECT_EQ(s.errorMessage(), QStringLiteral("gone"));
    s.release();
    EXPECT_TRUE(s.released());
}

TEST(SpscQueue, KeepsOrderRefusesWhenFullAndEmptiesPoppedSlots) {
    SpscQueue<std::shared_ptr<int>> q(2);
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3);
    std::weak_ptr<int> weakA = a;
    EXPECT_TRUE(q.push(a));
    EXPECT_TRUE(q.push(b));
    EXPECT_FALSE(q.push(c));
    EXPECT_TRUE(c) << "a refused value stays with the caller";
    std::shared_ptr<int> out;
    ASSERT_TRUE(q.pop(out));
    EXPECT_EQ(*out, 1);
    out.reset();
    // `a` is still in scope, so this also needs push to have moved from it.
    EXPECT_TRUE(weakA.expired()) << "the slot let go of what it held";
    ASSERT_TRUE(q.pop(out));
    EXPECT_EQ(*out, 2);
    EXPECT_FALSE(q.pop(out));

    // Across two threads, every value once and in order.
    SpscQueue<int> ints(64);
    std::thread producer([&] {
        for (int i = 0; i < 100000; ++i) {
            // A refused push leaves v intact, so the retry sends the same number.
            int v = i;
            while (!ints.push(v))
                std::this_thread::yield();
        }
    });
    int expected = 0, v = -1;
    while (expected < 100000) {
        if (ints.pop(v)) {
            ASSERT_EQ(v, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
}
