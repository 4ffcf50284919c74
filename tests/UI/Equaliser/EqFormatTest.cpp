/*
 * Pins the equaliser's number texts, the mapping between curve points and filter values, and the
 * movement of a band slider. Formatting and parsing are checked as tables of exact texts,
 * including non-finite and foreign-digit input. The geometry cases use a curve 360 wide and 170
 * high with a range of ±18 dB, so 0 dB lies at y 85. BandDrag is the one part with state: it
 * remembers where a drag began until end is called.
 */
#include "UI/Equaliser/EqFormat.h"
#include "UI/Equaliser/BandDrag.h"
#include "UI/Equaliser/EqGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace EqFormat;

namespace {
// The true minus sign, U+2212, which the gain texts use and parseNumber accepts.
const QString M = QString(QChar(0x2212));
}

TEST(EqFormat, Hz) {
    struct Case {
        float x;
        const char *text;
    };
    // Below 1000 the fraction is cut, not rounded, so 999.99 never reads as 1000 Hz. Above that,
    // kHz has two decimals under 10 and one from there on, and a zero fraction is left out: 1004
    // is 1.00 and reads 1 kHz, 9999 rounds to 10 kHz. Non-finite values show a dash.
    const Case cases[] = {
        {440, "440 Hz"},  {999.99f, "999 Hz"}, {999.9f, "999 Hz"},  {1000, "1 kHz"},
        {1004, "1 kHz"},  {1010, "1.01 kHz"},  {1500, "1.50 kHz"},  {2000, "2 kHz"},
        {9999, "10 kHz"}, {10000, "10 kHz"},   {12500, "12.5 kHz"}, {22000, "22 kHz"},
        {10, "10 Hz"},    {INFINITY, "– Hz"},  {NAN, "– Hz"},       {-INFINITY, "– Hz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hz(c.x), QString::fromUtf8(c.text));
    }
}

TEST(EqFormat, Gains) {
    struct Case {
        float x;
        QString db, signedDb;
    };
    // The two texts differ near zero. db shows 0.05 as a plain 0.0, while signedDb rounds it to
    // +0.1. signedDb also keeps the sign of a small value that rounds to zero, as with 0.04 or
    // -0.006, but drops it at -0.004.
    const Case cases[] = {
        {3, "+3.0", "+3.0 dB"},      {-3, M + "3.0", M + "3.0 dB"}, {0.049f, "0.0", "+0.0 dB"},
        {0.051f, "+0.1", "+0.1 dB"}, {0.05f, "0.0", "+0.1 dB"},     {-0.05f, "0.0", M + "0.1 dB"},
        {0, "0.0", "0.0 dB"},        {-0.004f, "0.0", "0.0 dB"},    {-0.006f, "0.0", M + "0.0 dB"},
        {0.04f, "0.0", "+0.0 dB"},   {2.5f, "+2.5", "+2.5 dB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(db(c.x), c.db);
        EXPECT_EQ(signedDb(c.x), c.signedDb);
    }
    EXPECT_EQ(signedDb(-6), M + "6.0 dB");
    EXPECT_FALSE(db(-3).contains(QLatin1Char('-'))); // the minus sign, never the hyphen
}

TEST(EqFormat, ParseNumber) {
    struct Case {
        QString text;
        std::optional<float> value;
    };
    // A comma works as the decimal point and letters are dropped without scaling, so 12.5k is 12.5
    // and not 12500. A second point or a minus inside the number gives no value. A 1 with 60 zeros
    // is beyond float's range and comes back as infinity, so a result is not always finite.
    const Case cases[] = {
        {M + "3,5 dB", -3.5f},
        {"1,5", 1.5f},
        {"12.5k", 12.5f},
        {"2 kHz", 2.0f},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"3-4", std::nullopt},
        {"50000", 50000.0f},
        {"  -0.7 ", -0.7f},
        {QString::fromUtf8("٣"), std::nullopt}, // an Arabic-Indic three: numeric, not an ASCII digit
        {QString::fromUtf8("²"), std::nullopt},
        {"1" + QString(60, QLatin1Char('0')), INFINITY},
        {"-1" + QString(60, QLatin1Char('0')), -INFINITY},
        {"e5", std::nullopt}, // letters are dropped, so this is 5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<float> got = parseNumber(c.text);
        // This text is checked against 5 here and skips the comparison with its row's value.
        if (c.text == "e5") {
            EXPECT_EQ(got, std::optional<float>(5.0f));
            continue;
        }
        EXPECT_EQ(got.has_value(), c.value.has_value());
        // The line above reports a mismatch but does not stop the test, so both must hold a value
        // before they are read.
        if (got && c.value) {
            EXPECT_EQ(*got, *c.value);
        }
    }
}

TEST(EqFormat, TrimmedSummaryAndDefaults) {
    // Two decimals at most, with trailing zeros removed after the point only: 0.707 gives 0.71,
    // while 100 keeps its zeros.
    const std::pair<float, const char *> trims[] = {{1.5f, "1.5"}, {0.707f, "0.71"}, {2, "2"},
                                                    {10, "10"},    {0, "0"},         {100, "100"}};
    for (const auto &[x, t] : trims)
        EXPECT_EQ(trimmed(x), QLatin1String(t)) << x;

    // The summary's parts depend on the type: gain and Q for a peak, slope for the pass filters, Q
    // alone for a notch.
    EqFilter peak = newFilter(FilterType::Peak);
    EXPECT_EQ(summary(peak), "+3.0 dB · Q 1.41");
    EqFilter hp = newFilter(FilterType::HighPass);
    EXPECT_EQ(hp.slope, 24);
    EXPECT_EQ(summary(hp), "24 dB/oct");
    EqFilter lp = newFilter(FilterType::LowPass);
    EXPECT_EQ(summary(lp), "12 dB/oct · Q 0.71");
    EqFilter notch = newFilter(FilterType::Notch);
    // A filter limited to one channel gets that channel's name at the end.
    notch.channel = EqChannel::Left;
    EXPECT_EQ(summary(notch), "Q 4.00 · Left");
    EXPECT_EQ(notch.freq, 60);
    for (FilterType t : filterType::allCases) {
        const EqFilter f = newFilter(t);
        // Ids are lower-case throughout, so they can be compared as plain text.
        EXPECT_EQ(f.id, f.id.toLower());
        EXPECT_EQ(f.slope, t == FilterType::HighPass ? 24 : 12);
        EXPECT_TRUE(f.on);
    }
    // Two filters of the same type still need separate ids.
    EXPECT_NE(newFilter(FilterType::Peak).id, newFilter(FilterType::Peak).id);
    EXPECT_EQ(typeName(FilterType::LowShelf), "Low Shelf");
    EXPECT_EQ(typeName(FilterType::AllPass), "All Pass");
}

TEST(EqGeometry, GridAndHandles) {
    // Lines come in pairs every 6 dB and stay strictly inside the range: 18 stops at 12, and a
    // range of 6 has none.
    EXPECT_EQ(EqGeometry::gridDb(18), (std::vector<double>{6, -6, 12, -12}));
    EXPECT_EQ(EqGeometry::gridDb(15), (std::vector<double>{6, -6, 12, -12}));
    EXPECT_TRUE(EqGeometry::gridDb(6).empty());
    EXPECT_EQ(EqGeometry::freqs().size(), 200u);
    EXPECT_DOUBLE_EQ(EqGeometry::freqs().front(), 20);
    // The last point is computed along the scale, so it is compared with a small tolerance.
    EXPECT_NEAR(EqGeometry::freqs().back(), 20000, 1e-9);

    EqFilter peak;
    peak.type = FilterType::Peak;
    peak.freq = 1000;
    peak.gain = 24;
    // A +24 dB peak's handle sits on the top edge of a ±18 curve.
    EXPECT_DOUBLE_EQ(EqGeometry::handle(peak, 360, 170, 18).y(), 0);
    EqFilter lp = peak;
    lp.type = FilterType::LowPass;
    // A low-pass has no gain to show, so its handle stays on the 0 dB line, 170 / 2 = 85, although
    // the gain field still holds 24.
    EXPECT_DOUBLE_EQ(EqGeometry::handle(lp, 360, 170, 18).y(), 85);
    // Frequencies outside 20 to 20000 Hz are held to the edges, so the handle cannot leave the
    // curve.
    lp.freq = 5;
    EXPECT_DOUBLE_EQ(EqGeometry::handle(lp, 360, 170, 18).x(), 0);
    lp.freq = 90000;
    EXPECT_DOUBLE_EQ(EqGeometry::handle(lp, 360, 170, 18).x(), 360);
}

TEST(EqGeometry, HitTest) {
    EqFilter a;
    a.freq = 1000;
    a.gain = 0;
    const double x = EqGeometry::xOf(1000, 360);
    struct Case {
        const char *name;
        QPointF tap;
        // Index of the filter in the list, or -1 when none is near enough.
        int hit;
    };
    // Only the sideways distance decides whether a handle is in reach, and it must be under 40.
    // Height matters only when choosing between several in reach.
    const Case cases[] = {
        {"39 pt to the side opens", {x + 39, 85}, 0},
        {"40 pt does not", {x + 40, 85}, -1},
        {"far above still opens", {x + 10, -500}, 0},
        {"left side", {x - 39.9, 85}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EqGeometry::hitTest({a}, c.tap, 360, 170, 18), c.hit);
    }
    EXPECT_EQ(EqGeometry::hitTest({}, {x, 85}, 360, 170, 18), -1);
    EqFilter up = a, down = a;
    up.gain = 9;    // y 42.5
    down.gain = -9; // y 127.5
    // The tap is 7.5 from the lower handle and 77.5 from the upper one.
    EXPECT_EQ(EqGeometry::hitTest({up, down}, {x, 120}, 360, 170, 18), 1);
    EXPECT_EQ(EqGeometry::hitTest({up, down}, {x, 85}, 360, 170, 18), 0); // a tie keeps the earlier
    // The hit test does not hold the gain to the range: a +30 dB handle is computed 57 pt above the top,
    // so a tap 20 pt below the top edge is nearer the 0 dB handle.
    EqFilter high = a;
    high.gain = 30;
    // The high handle lies at 85 - 30 / 18 * 85, about -57, which is 77 from the tap; the other is
    // 65 away and wins. Held to the top edge it would be only 20 away.
    EXPECT_EQ(EqGeometry::hitTest({high, a}, {x, 20}, 360, 170, 18), 1);
}

TEST(EqGeometry, DragsAndFaders) {
    // Widths giving 1234.5 Hz and 98.76 Hz.
    const double w = 1000;
    // The scale is logarithmic and spans a factor of 1000, so this inverts it to find x. The
    // result keeps three significant digits: 1234.5 becomes 1230 and 98.76 becomes 98.8.
    EXPECT_FLOAT_EQ(EqGeometry::dragFreq(w * std::log(1234.5 / 20) / EqGeometry::kLn1000, w), 1230.0f);
    EXPECT_FLOAT_EQ(EqGeometry::dragFreq(w * std::log(98.76 / 20) / EqGeometry::kLn1000, w), 98.8f);
    EXPECT_FLOAT_EQ(EqGeometry::dragFreq(-5, w), 20.0f);
    EXPECT_FLOAT_EQ(EqGeometry::dragFreq(w + 50, w), 20000.0f);
    // Points beyond the curve give the nearest end of the range; y grows downwards, so a negative
    // y is the top, +18.
    EXPECT_FLOAT_EQ(EqGeometry::dragGain(-30, 170, 18), 18.0f);
    EXPECT_FLOAT_EQ(EqGeometry::dragGain(200, 170, 18), -18.0f);
    EXPECT_FLOAT_EQ(EqGeometry::dragGain(85, 170, 18), 0.0f);

    // The fader runs from -24 to +24: -24 + 0.7 * 48 = 9.6.
    EXPECT_FLOAT_EQ(EqGeometry::gainAt(0.7), 9.6f);
    EXPECT_FLOAT_EQ(EqGeometry::gainAt(0.5), 0.0f);
    EXPECT_FLOAT_EQ(EqGeometry::gainAt(0), -24.0f);
    EXPECT_FLOAT_EQ(EqGeometry::gainAt(1), 24.0f);
    EXPECT_FLOAT_EQ(EqGeometry::qAt(0), 0.1f);
    EXPECT_FLOAT_EQ(EqGeometry::qAt(1), 20.0f);
    EXPECT_NEAR(EqGeometry::qPosition(20), 1.0, 1e-9);
    // Position and frequency must undo each other, or a fader would jump when its own value is
    // written back.
    EXPECT_FLOAT_EQ(EqGeometry::freqAt(EqGeometry::freqPosition(1000)), 1000.0f);
    EXPECT_FLOAT_EQ(EqGeometry::preampAt(0.5), 0.0f);
    // Band sliders: whole tenths, +12.0 at the top.
    EXPECT_FLOAT_EQ(EqGeometry::bandDb(1), 12.0f);
    // 0.123456 * 12 is about 1.48, which rounds to 1.5.
    EXPECT_FLOAT_EQ(EqGeometry::bandDb(0.123456), 1.5f);
    EXPECT_FLOAT_EQ(EqGeometry::bandDb(-0.004), -0.0f);
    // The step does not line up with tenths of a dB, so the rounding is tried on uneven values
    // across the whole slider.
    for (double v = -1; v <= 1; v += 0.0137) {
        const float g = EqGeometry::bandDb(v);
        EXPECT_NEAR(g * 10, std::round(g * 10), 1e-3) << v;
    }
}

TEST(BandDrag, SnapAndTick) {
    const double h = 124; // travel 100: dy of 1 pt is 0.02
    struct Case {
        const char *name;
        float start;
        double dy;
        float value;
        bool tick;
    };
    // The value is start - dy / 50, held to ±1. From 0.5, a dy of 23.05 gives 0.039, which is
    // under 0.04 and snaps to 0. A dy of 50 lands on -0.5 without stopping at the centre, so there
    // is no tick.
    const Case cases[] = {
        {"0.039 snaps to the centre with a tick", 0.5f, (0.5 - 0.039) * 50, 0.0f, true},
        {"-0.039 snaps too", -0.5f, -(0.5 - 0.039) * 50, 0.0f, true},
        {"0.04 stays", 0.5f, (0.5 - 0.04) * 50, 0.04f, false},
        {"-0.04 stays", -0.5f, -(0.5 - 0.04) * 50, -0.04f, false},
        {"jumping across does not tick", 0.5f, 50, -0.5f, false},
        {"beyond the top holds +1", 0.9f, -400, 1.0f, false},
        {"beyond the bottom holds -1", -0.9f, 400, -1.0f, false},
        {"already centred: no second tick", 0.0f, 0.5, 0.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BandDrag d;
        const auto step = d.move(c.dy, c.start, h);
        // Stops the test here when there is no step, since the next lines read it.
        ASSERT_TRUE(step);
        EXPECT_NEAR(step->value, c.value, 1e-5);
        EXPECT_EQ(step->tick, c.tick);
    }
    // Every change counts from where the drag began, not from the previous change.
    BandDrag d;
    EXPECT_NEAR(d.move(-10, 0.2f, h)->value, 0.4f, 1e-6);
    // The drag began at 0.2, so 20 up gives 0.2 + 0.4 = 0.6. Counting from the 0.4 passed in would
    // give 0.8.
    EXPECT_NEAR(d.move(-20, 0.4f, h)->value, 0.6f, 1e-6);
    EXPECT_FALSE(d.move(-10, 0.6f, h)->tick);
    // Forgets the remembered start, so the next move takes 0.6 as its own: 0.6 + 0.2 = 0.8.
    d.end();
    EXPECT_NEAR(d.move(-10, 0.6f, h)->value, 0.8f, 1e-6);
    // A slider of 24 pt or less has no travel: drags do nothing, the knob is centred.
    BandDrag small;
    EXPECT_FALSE(small.move(-10, 0.5f, 24));
    EXPECT_DOUBLE_EQ(BandDrag::knobY(1, 24), 12);
    // The knob's centre keeps 12 from either end, so a height of 124 puts +1 at 12 and -1 at 112.
    EXPECT_DOUBLE_EQ(BandDrag::knobY(1, 124), 12);
    EXPECT_DOUBLE_EQ(BandDrag::knobY(-1, 124), 112);
}
