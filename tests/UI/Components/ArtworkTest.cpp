/*
 * Checks the pixel size picked for artwork, the shaped square cut from an image, and the phase,
 * levels and holder count behind a set of moving bars. The sizing, shaping and wave functions are
 * called on plain values without an object. A clock object is built just for the holder test.
 */
#include "UI/Components/artwork/ArtworkItem.h"
#include "UI/Components/marks/BarsClock.h"

#include <QDateTime>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

TEST(ArtworkItem, PixelsComeInStepsOf120) {
    struct Case {
        double size, scale;
        int px;
    };
    // Size times scale is rounded up to a multiple of 120 and kept within 120 to 1440: 48 at 3 is
    // 144, so 240; 481 at 3 is 1443, so 1440. Zero, negative and NaN sizes end at the lowest step.
    const Case cases[] = {
        {48, 2, 120},    {48, 3, 240},           {300, 3, 960},
        {10, 1, 120},    {1000, 3, 1440},        {40, 3, 120}, // exactly one step
        {40.01, 3, 240}, {481, 3, 1440},         {0, 2, 120},
        {-5, 2, 120},    {std::nan(""), 2, 120}, {1e300, 3, 1440},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.scale);
        EXPECT_EQ(ArtworkItem::pixelsFor(c.size, c.scale), c.px);
    }
}

TEST(ArtworkItem, ShapedFillsCropsAndClips) {
    // A wide image: left half red, right half blue, a green centre column.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            wide.setPixelColor(x, y, Qt::blue);
    const QImage round = ArtworkItem::shaped(wide, 60, 0, true);
    ASSERT_EQ(round.size(), QSize(60, 60));
    EXPECT_EQ(qAlpha(round.pixel(0, 0)), 0);                 // outside the circle
    // The crop keeps source columns 50 to 149 and scales by 0.6, so x 10 comes from about column
    // 67 and x 50 from about column 133.
    EXPECT_EQ(QColor(round.pixel(10, 30)), QColor(Qt::red)); // the middle square of the image kept
    EXPECT_EQ(QColor(round.pixel(50, 30)), QColor(Qt::blue));
    const QImage rounded = ArtworkItem::shaped(wide, 60, 8, false);
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(8, 1)), 255);
    EXPECT_EQ(qAlpha(ArtworkItem::shaped(QImage(), 60, 8, false).pixel(30, 30)), 0);
}

TEST(BarsClock, PhaseAndLevels) {
    const qint64 ref = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_DOUBLE_EQ(BarsClock::phaseAt(ref), 0);
    EXPECT_NEAR(BarsClock::phaseAt(ref + 550), std::numbers::pi, 1e-9);
    EXPECT_NEAR(BarsClock::phaseAt(ref + 1100 * 1000000LL + 275), std::numbers::pi / 2, 1e-9);
    // One turn lasts 1100 ms. A time before the reference must wrap forwards: -275 counts as 825,
    // three quarters of a turn.
    EXPECT_NEAR(BarsClock::phaseAt(ref - 275), 1.5 * std::numbers::pi, 1e-9);
    // At rest the phase has no effect: the bars stand at 0.3, 0.45 and 0.6.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(BarsClock::level(i, 1.0, false), 0.3 + 0.15 * i);
    EXPECT_DOUBLE_EQ(BarsClock::level(0, 0, true), 0.35);
    EXPECT_DOUBLE_EQ(BarsClock::level(0, std::numbers::pi / 2, true), 1.0);
    EXPECT_NEAR(BarsClock::level(2, 0.5, true), std::abs(std::sin(3.8 + 0.5)) * 0.65 + 0.35, 1e-12);
}

TEST(BarsClock, RunsOnlyWhileABarHoldsIt) {
    BarsClock clock;
    EXPECT_FALSE(clock.running());
    auto *a = new QObject;
    QObject b;
    clock.hold(a, true);
    clock.hold(&b, true);
    // Holding twice counts once, so the total stays 2.
    clock.hold(a, true);
    EXPECT_TRUE(clock.running());
    EXPECT_EQ(clock.holders(), 2);
    clock.hold(&b, false);
    EXPECT_TRUE(clock.running());
    delete a; // a destroyed bar lets go
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(clock.holders(), 0);
}
