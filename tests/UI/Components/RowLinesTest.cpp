/*
 * Checks how the title and subtitle of a row are measured, shortened and painted into an image.
 * Most tests call the static heightOf and painted and then look at the pixels; the others set
 * properties on an item and read back the shown text or the implicit height. Since fonts differ
 * between machines, expected sizes come from heightOf or are given as bounds, not as fixed text
 * widths.
 */
#include "UI/Components/rows/RowLinesItem.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
// The rows of an image that hold ink, and the colour of its most opaque pixel in them.
struct Ink {
    // A value of -1 means that no ink was found. Rows count from the top of the whole image, not
    // from the start of the searched band.
    int top = -1, bottom = -1, right = -1;
    QColor strongest;
};

// Searches from fromRow up to but not including toRow, cut to the image, so a band reaching
// outside it is harmless.
Ink inkIn(const QImage &image, int fromRow, int toRow) {
    Ink ink;
    int best = 0;
    for (int y = std::max(0, fromRow); y < std::min(image.height(), toRow); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) == 0)
                continue;
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
            ink.right = std::max(ink.right, x);
            // Smoothed glyph edges are partly transparent, so the most opaque pixel shows the text
            // colour best.
            if (qAlpha(px) > best) {
                best = qAlpha(px);
                // Premultiplied pixels store colour scaled by alpha: red 200 at alpha 128 is kept
                // as 100, and this brings it back to about 200.
                ink.strongest = QColor::fromRgba(qUnpremultiply(px));
            }
        }
    return ink;
}

// The two colours share no channel, so a line painted in the other's colour cannot pass.
const QColor red(200, 0, 0);
const QColor blue(0, 0, 200);
} // namespace

TEST(RowLinesItem, EachLineInItsColourAndTheSecondOnlyWhenThere) {
    const RowLinesItem::Line title{QStringLiteral("Song"), red, 17};
    const RowLinesItem::Line artist{QStringLiteral("Artist"), blue, 15};
    const qreal one = RowLinesItem::heightOf(title, {});
    const qreal two = RowLinesItem::heightOf(title, artist);
    EXPECT_GE(one, 17);
    // Both font sizes plus at least one pixel of gap between the lines.
    EXPECT_GE(two, one + 1 + 15);

    const QImage both = RowLinesItem::painted(title, artist, 300, 1);
    ASSERT_FALSE(both.isNull());
    EXPECT_EQ(both.height(), int(two));
    // Rows 0 to one - 1 belong to the title; the second band starts one row later, past the gap.
    const Ink top = inkIn(both, 0, int(one));
    const Ink bottom = inkIn(both, int(one) + 1, both.height());
    ASSERT_GE(top.top, 0);
    ASSERT_GE(bottom.top, 0);
    EXPECT_EQ(top.strongest, red);
    EXPECT_EQ(bottom.strongest, blue);

    // A subtitle with a size but no text must not reserve height.
    const QImage alone = RowLinesItem::painted(title, {QString(), blue, 15}, 300, 1);
    EXPECT_EQ(alone.height(), int(one));
    EXPECT_EQ(inkIn(alone, 0, alone.height()).strongest, red);
    // As wide as the text, not the row: less to draw each frame.
    EXPECT_LT(alone.width(), 100);
}

TEST(RowLinesItem, LinesKeepToTheWidthAndToOneLine) {
    struct Case {
        const char *name;
        QString text;
        qreal width;
        bool elided;
    };
    const QString longTitle = QStringLiteral("A very long title that cannot fit in a narrow row at all");
    const Case cases[] = {
        {"fits", QStringLiteral("Song"), 300, false},
        {"too long", longTitle, 120, true},
        {"line breaks from a server", QStringLiteral("Two\nlines\tand a tab"), 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RowLinesItem lines;
        lines.setTitle(c.text);
        lines.setSubtitle(c.text);
        lines.setWidth(c.width);
        // Line breaks and tabs must be gone from the shown text, yet the third row is not elided:
        // they are replaced, not cut off at.
        const QString shown = lines.shownTitle();
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.elided) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('\t')));
        EXPECT_EQ(lines.shownSubtitle().endsWith(QChar(0x2026)), c.elided);
        const QImage image = RowLinesItem::painted({c.text, red, 17}, {c.text, blue, 15}, c.width, 1);
        // Up to two pixels beyond the row width are allowed.
        EXPECT_LE(image.width(), int(c.width) + 2);
        // The height stays that of two single lines, so long or broken text never wraps.
        EXPECT_EQ(image.height(), int(RowLinesItem::heightOf({c.text, red, 17}, {c.text, blue, 15})));
    }
}

TEST(RowLinesItem, RightToLeftKeepsRightAndScaleMultipliesPixels) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const QImage rtl = RowLinesItem::painted({hebrew, red, 17}, {}, 300, 1);
    ASSERT_FALSE(rtl.isNull());
    // Right-to-left text gets the full row width and one pixel more, unlike the narrow image of a
    // left-to-right title, because its ink has to sit at the right edge.
    EXPECT_EQ(rtl.width(), 301);
    EXPECT_GT(inkIn(rtl, 0, rtl.height()).right, 250);

    const QImage one = RowLinesItem::painted({QStringLiteral("Song"), red, 17}, {}, 300, 1);
    const QImage two = RowLinesItem::painted({QStringLiteral("Song"), red, 17}, {}, 300, 2);
    // Text widths are fractional, so rounding at each scale may differ by a pixel, while the
    // height has to double exactly.
    EXPECT_NEAR(two.width(), 2 * one.width(), 1);
    EXPECT_EQ(two.height(), 2 * one.height());
    EXPECT_DOUBLE_EQ(two.devicePixelRatio(), 2);
}

TEST(RowLinesItem, NothingToShowPaintsNothingAndHeightFollowsTheSecondLine) {
    EXPECT_TRUE(RowLinesItem::painted({QString(), red, 17}, {QString(), blue, 15}, 300, 1).isNull());
    // A width of zero gives a null image even with text present.
    EXPECT_TRUE(RowLinesItem::painted({QStringLiteral("Song"), red, 17}, {}, 0, 1).isNull());

    RowLinesItem lines;
    // No title is ever set here, so the heights below follow from the font sizes and from whether
    // a subtitle exists.
    const qreal one = lines.implicitHeight();
    lines.setSubtitle(QStringLiteral("Artist"));
    EXPECT_GT(lines.implicitHeight(), one);
    const qreal two = lines.implicitHeight();
    lines.setTitleSize(40);
    EXPECT_GT(lines.implicitHeight(), two);
    lines.setSubtitle(QString());
    EXPECT_LT(lines.implicitHeight(), two + 40);
    // With the subtitle gone, the title's size of 40 is still the lower bound.
    EXPECT_GE(lines.implicitHeight(), 40);
}
