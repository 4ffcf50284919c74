#include "Dsp/EqMath.h"
#include "support/EqFixtures.h"

#include <cmath>
#include <gtest/gtest.h>

using fixtures::filter;

TEST(EqMath, LogFreqs) {
    EXPECT_TRUE(EqMath::logFreqs(0, 20, 20000).empty());
    EXPECT_TRUE(EqMath::logFreqs(-3, 20, 20000).empty());
    const auto f = EqMath::logFreqs(4, 10, 10000);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_DOUBLE_EQ(f[0], 10);
    EXPECT_NEAR(f[1], 100, 1e-9);
    EXPECT_NEAR(f[2], 1000, 1e-9);
    EXPECT_DOUBLE_EQ(f[3], 10000);
}

TEST(EqMath, ResponseOfChannelsAndKnownPoints) {
    const std::vector<double> freqs = {20, 1000, 5000};
    for (double db : EqMath::response({}, freqs, true, 48000))
        EXPECT_EQ(db, 0.0);

    const QList<EqFilter> chain = {filter(FilterType::Peak, 1000, 6, 1.41f, 12, EqChannel::Left),
                                   filter(FilterType::LowPass, 5000, 0, 0.707f, 12, EqChannel::Right)};
    const auto left = EqMath::response(chain, freqs, true, 48000);
    const auto right = EqMath::response(chain, freqs, false, 48000);
    EXPECT_NEAR(left[1], 6.0, 1e-9); // a peak reaches its gain at its centre
    EXPECT_NEAR(left[2], EqMath::response({chain[0]}, {5000}, true, 48000)[0], 1e-12);
    EXPECT_NEAR(right[1], EqMath::response({chain[1]}, {1000}, false, 48000)[0], 1e-12);
    EXPECT_NEAR(right[2], 20 * std::log10(0.707), 1e-6); // Butterworth corner; the left peak does not appear here
}

TEST(EqMath, AutoPreamp) {
    // A +6 dB low shelf has its plateau at the bottom of the range.
    const QList<EqFilter> six = {filter(FilterType::LowShelf, 1000, 6)};
    const QList<EqFilter> three = {filter(FilterType::LowShelf, 1000, 3)};
    struct Row {
        QList<EqFilter> chain;
        float manual;
        float expected;
    };
    const Row rows[] = {
        {six, -2, -4},
        {three, -6, 0},
        {{}, 2, -2},
        {{}, -1, 0},
        {{filter(FilterType::Peak, 1000, -6)}, 0, 0}, // a cut never needs headroom
    };
    for (const Row &r : rows)
        EXPECT_NEAR(EqMath::autoPreampDb(r.chain, r.manual), r.expected, 0.01) << r.manual;
    // A filter on one channel counts for that channel.
    EXPECT_NEAR(EqMath::autoPreampDb({filter(FilterType::LowShelf, 1000, 6, 0.707f, 12, EqChannel::Right)}, 0), -6,
                0.01);
}
