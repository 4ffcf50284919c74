// The mixing path allocates nothing once playing: every C++ allocation in this binary is counted while
// armed, for the thread named "stem-engine", and for the test thread while it pulls as the output does.
#include "Engine/Crossfade.h"
#include "EngineFixture.h"

#include "Dsp/EqFilter.h"

#include <functional>

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/prctl.h>

using testutil::spinUntil;

namespace {
std::atomic<bool> armed{false};
std::atomic<long> mixerAllocations{0};
thread_local bool pulling = false; // the test thread inside the output's pull
std::atomic<long> pullAllocations{0};

void *counted(std::size_t n) {
    if (pulling)
        pullAllocations.fetch_add(1);
    if (armed.load(std::memory_order_relaxed)) {
        char name[16] = {};
        prctl(PR_GET_NAME, name, 0, 0, 0);
        if (std::strcmp(name, "stem-engine") == 0)
            mixerAllocations.fetch_add(1);
    }
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
}

void *operator new(std::size_t n) { return counted(n); }
void *operator new[](std::size_t n) { return counted(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

TEST_F(EngineFixture, MixingAllocatesNothingOncePlaying) {
    QStringList names;
    std::vector<std::vector<float>> stems;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("s%1").arg(i);
        stems.push_back(sine(200 + 150 * i, 3.0));
    }
    makeEngine();
    EqParams eq;
    eq.filters = EqFilter::graphic({2, 0, -3, 0, 1, 0, 4, 0, 0, -2});
    engine->setEqParams(eq);
    engine->setMasterGain(0.7f);
    engine->load(memory(1, names, stems), true);
    ASSERT_EQ(render(8192).size(), 2u * 8192); // started, filters built, first ramps done

    armed = true;
    ASSERT_EQ(render(44100).size(), 2u * 44100);
    // A mix change is a copy under the lock, not an allocation.
    QHash<QString, float> mix;
    mix.insert("s2", 0.f);
    mix.insert("s4", 1.5f);
    engine->setMix(mix);
    ASSERT_EQ(render(22050).size(), 2u * 22050);
    armed = false;
    EXPECT_EQ(mixerAllocations.load(), 0);
}

// A whole cycle on in-memory stems, at a speed that keeps the stretcher in: load, play, a crossfade, a
// gapless join, a seek, a stop that releases everything. Neither the mixer nor the output allocates once
// playing; what the mixer lets go of (finished commands, released sessions) is destroyed on this thread.
TEST_F(EngineFixture, AWholeCycleAllocatesNothingOnTheMixerOrTheOutput) {
    QStringList names;
    std::vector<std::vector<float>> one, two, three;
    for (int i = 0; i < 4; ++i) {
        names << QStringLiteral("s%1").arg(i);
        one.push_back(sine(220 + 110 * i, 2.0));
        two.push_back(sine(330 + 110 * i, 2.0));
        three.push_back(sine(440 + 110 * i, 2.0));
    }
    auto first = memory(1, names, one), second = memory(2, names, two), third = memory(3, names, three);
    std::weak_ptr<TrackSession> firstGone = first;
    makeEngine();
    engine->setSpeed(1.25);
    engine->setMasterGain(0.8f);
    engine->load(std::move(first), true);
    engine->queueNext(second, 500);
    ASSERT_EQ(render(8192).size(), 2u * 8192); // playing: the output and its stretcher are built

    std::vector<float> buf(2 * 1024);
    const auto pullUntil = [&](const std::function<bool()> &done) {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) {
            pulling = true;
            const qint64 n = output->pull(buf.data(), 1024);
            pulling = false;
            engine->wake();
            QCoreApplication::processEvents();
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    mixerAllocations = 0;
    pullAllocations = 0;
    armed = true;
    // The crossfade into the second track, heard.
    ASSERT_TRUE(pullUntil([&] { return listener->count(EngineEvent::transition) >= 1; }));
    engine->queueNext(third, 0);
    // The gapless join into the third.
    ASSERT_TRUE(pullUntil([&] { return listener->count(EngineEvent::transition) >= 2; }));
    EXPECT_EQ(listener->of(EngineEvent::transition)[1].token, 3);
    engine->seekTo(300);
    ASSERT_TRUE(pullUntil([&] { return engine->snapshot().token == 3 && engine->snapshot().frame >= 13230 + 4096; }));
    engine->stop();
    ASSERT_TRUE(pullUntil([&] { return engine->snapshot().token == -1; }));
    armed = false;
    EXPECT_EQ(mixerAllocations.load(), 0);
    EXPECT_EQ(pullAllocations.load(), 0);
    // Every session was let go of, here: none is left alive by the mixer.
    ASSERT_TRUE(spinUntil([&] { return firstGone.expired() && second.use_count() == 1 && third.use_count() == 1; }));
}

// The output's side: pulling through the time stretcher allocates nothing, across a crossfade too. The
// mixer's side: ending the fade releases the outgoing track's decoders on the mixer thread, and closing
// their sources (the cache's release and its metadata save) is left to the decoders' own threads.
TEST_F(EngineFixture, StretchedPullAndHandOverAllocateNothingThroughACrossfade) {
    const QString a = makeStem("a", 440, 3.0), b = makeStem("b", 660, 3.0);
    makeEngine();
    engine->setSpeed(1.5);
    // The fade needs the incoming track buffered; a busy machine's decoders may lag, so wait for it.
    const auto next = session(2, {"mix"}, {b});
    ASSERT_TRUE(testutil::spinUntil([&] { return next->ready(Crossfade::kBufferedFrames) || next->finished(); }));
    engine->load(session(1, {"mix"}, {a}), true);
    engine->queueNext(next, 2000);
    ASSERT_EQ(render(8192).size(), 2u * 8192); // started; the stretcher has seen its first audio

    std::vector<float> buf(2 * 1024);
    qint64 got = 0;
    bool mixerArmed = false, closedWhenArmed = false;
    // Through the fade (output frames ~21 000 to ~80 000 from here at 1.5x) into the next track, until the
    // outgoing source is closed. The two tracks hold only ~109 400 output frames more in all.
    const qint64 target = 2 * 44100;
    QDeadlineTimer deadline(20000);
    while ((got < target || closed->load() < 1) && !deadline.hasExpired()) {
        pulling = true;
        const qint64 n = output->pull(buf.data(), 1024);
        pulling = false;
        got += n;
        engine->wake();
        QCoreApplication::processEvents();
        // The transition event (posted as a queued call) is heard at the fade's start; the outgoing
        // decoders are released at its end. Count the mixer from the one to the other.
        if (!mixerArmed && listener->count(EngineEvent::transition) == 1) {
            mixerArmed = true;
            closedWhenArmed = closed->load() > 0;
            mixerAllocations = 0;
            armed = true;
        }
        if (armed && closed->load() >= 1)
            armed = false;
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    armed = false;
    ASSERT_GE(got, target);
    ASSERT_TRUE(mixerArmed) << "no crossfade ran";
    ASSERT_FALSE(closedWhenArmed) << "the fade ended before it was heard: nothing was counted";
    EXPECT_EQ(closed->load(), 1) << "the outgoing source is closed, the incoming one stays open";
    EXPECT_EQ(pullAllocations.load(), 0);
    EXPECT_EQ(mixerAllocations.load(), 0);
}

// The four listener events cross to this thread through the preallocated queue: a gapless hand-over, an
// end with nothing to follow and a failure are each posted by the mixer without allocating.
TEST_F(EngineFixture, EndHandOverAndErrorEventsAllocateNothingOnTheMixer) {
    QStringList names{"s0", "s1"};
    auto first = memory(1, names, {sine(220, 0.5), sine(330, 0.5)});
    auto second = memory(2, names, {sine(440, 0.5), sine(550, 0.5)});
    makeEngine();
    engine->load(std::move(first), true);
    engine->queueNext(std::move(second), 0);
    ASSERT_EQ(render(8192).size(), 2u * 8192);

    std::vector<float> buf(2 * 1024);
    const auto pullUntil = [&](const std::function<bool()> &done) {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) {
            const qint64 n = output->pull(buf.data(), 1024);
            engine->wake();
            QCoreApplication::processEvents();
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    mixerAllocations = 0;
    armed = true;
    ASSERT_TRUE(pullUntil([&] { return listener->count(EngineEvent::transition) >= 1; }));
    ASSERT_TRUE(pullUntil([&] { return listener->count(EngineEvent::ended) >= 1; }));
    armed = false;
    EXPECT_EQ(listener->of(EngineEvent::transition)[0].token, 2);
    EXPECT_EQ(listener->of(EngineEvent::ended)[0].token, 2);
    EXPECT_EQ(mixerAllocations.load(), 0) << "through the hand-over and the end";

    // A stem that fails while playing.
    auto failing = std::make_shared<BufferSource>(44100, sine(660, 2.0), BufferSource::Mode::scripted, 44100);
    std::vector<std::shared_ptr<StemSource>> sources{failing};
    engine->load(std::make_shared<TrackSession>(3, QStringList{"s0"}, std::move(sources)), true);
    failing->feed(20000);
    ASSERT_EQ(render(8192).size(), 2u * 8192);
    mixerAllocations = 0;
    armed = true;
    failing->fail(QStringLiteral("the file went away"));
    ASSERT_TRUE(pullUntil([&] { return listener->count(EngineEvent::error) >= 1; }));
    armed = false;
    EXPECT_EQ(listener->of(EngineEvent::error)[0].token, 3);
    EXPECT_EQ(listener->of(EngineEvent::error)[0].message, "the file went away");
    EXPECT_EQ(mixerAllocations.load(), 0) << "through the failure";
}
