/*
 * Checks the texts made for song lengths and storage sizes, the counters kept for each kind of
 * haptic, and that changing numbers keep their width on screen. The first two are tables run
 * through static functions. The haptics test compares counters with the signals heard, and the
 * typography test measures real fonts.
 */
#include "UI/Components/formats/Formats.h"
#include "UI/Components/services/Haptics.h"
#include "UI/Components/theme/Typography.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

TEST(Formats, DurationAndMinutes) {
    struct Case {
        qint64 ms;
        const char *clock;
        const char *words;
    };
    // Lengths are cut down, not rounded: 59999 ms is still 0:59 and 0 minutes. The hour form
    // starts at exactly 3600000 ms, and a negative length reads as zero.
    const Case cases[] = {
        {0, "0:00", "0 minutes"},
        {999, "0:00", "0 minutes"},
        {59999, "0:59", "0 minutes"},
        {60000, "1:00", "1 minute"},
        {119999, "1:59", "1 minute"},
        {120000, "2:00", "2 minutes"},
        {3599999, "59:59", "59 minutes"},
        {3600000, "1:00:00", "1 hr 0 min"},
        {5400000, "1:30:00", "1 hr 30 min"},
        {7260000, "2:01:00", "2 hr 1 min"},
        {36000000, "10:00:00", "10 hr 0 min"},
        {-5000, "0:00", "0 minutes"},
        // 64-bit lengths beyond 32 bits of milliseconds.
        {qint64(5000) * 3600000, "5000:00:00", "5000 hr 0 min"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(Formats::formatDuration(c.ms), QLatin1String(c.clock));
        EXPECT_EQ(Formats::formatMinutes(c.ms), QLatin1String(c.words));
    }
}

TEST(Formats, Gigabytes) {
    struct Case {
        qint64 bytes;
        const char *text;
    };
    // Units are decimal, and the raw byte count picks the unit before rounding: 999999999 stays in
    // megabytes and rounds to 1000 MB, while one byte more gives 1.0 GB.
    const Case cases[] = {
        {0, "0 MB"},
        {12345678, "12 MB"},
        {999999999, "1000 MB"},
        {1000000000, "1.0 GB"},
        {1234567890, "1.2 GB"},
        {25600000000, "25.6 GB"},
        {qint64(3) << 40, "3298.5 GB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Formats::gb(c.bytes), QLatin1String(c.text));
    }
}

TEST(Haptics, CountsEachKindAndSignals) {
    Haptics h;
    QList<Haptics::Kind> heard;
    // Records the kinds in the order they are signalled, which the three counters alone could not
    // show.
    QObject::connect(&h, &Haptics::played, [&](Haptics::Kind k) { heard << k; });
    h.selection();
    h.selection();
    h.light();
    h.medium();
    EXPECT_EQ(h.selections(), 2);
    EXPECT_EQ(h.lights(), 1);
    EXPECT_EQ(h.mediums(), 1);
    EXPECT_EQ(heard, (QList<Haptics::Kind>{Haptics::Kind::Selection, Haptics::Kind::Selection, Haptics::Kind::Light,
                                           Haptics::Kind::Medium}));
    h.reset();
    EXPECT_EQ(h.selections() + h.lights() + h.mediums(), 0);
}

// A readout that changes in place keeps its width: texts of one pattern measure the same in the family
// for numbers, at the sizes and weights the readouts use.
TEST(Typography, ChangingNumbersKeepTheirWidth) {
    const QString family = Typography::digits();
    ASSERT_FALSE(family.isEmpty());
    EXPECT_TRUE(Typography::evenDigits(family)) << family.toStdString();
    // Widths are compared within one list, against its first text; different lists may differ in
    // width.
    const QStringList patterns[] = {
        {"0:00", "1:11", "4:59", "8:08"}, // elapsed
        {"-0:00", "-1:11", "-7:47"},      // remaining
        {"0%", "1%", "8%"},               // level, stem
        {"100%", "111%"},                 // full
        {"1.0x", "1.1x", "0.5x"},         // speed
        {"+1.5", "+8.0", "+0.1"},         // band gain
        {"-12 dB", "-30 dB", "-11 dB"},   // softness
    };
    for (const int px : {11, 12, 13, 14, 15}) {
        for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
            QFont font(family);
            font.setPixelSize(px);
            font.setWeight(weight);
            // The floating-point metrics are needed here: whole-pixel ones could round a small
            // difference between digits away.
            const QFontMetricsF m(font);
            for (const QStringList &texts : patterns) {
                SCOPED_TRACE(texts.join(' ').toStdString() + " at " + std::to_string(px));
                for (const QString &t : texts)
                    EXPECT_DOUBLE_EQ(m.horizontalAdvance(t), m.horizontalAdvance(texts.first())) << t.toStdString();
            }
        }
    }
}
