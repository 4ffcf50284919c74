/*
 * Decides whether and where a window is divided, as a pure calculation on sizes, regions and
 * idiom. The two QML calls feed it the current idiom and the test regions and differ only in how
 * they report the result.
 */
#include "UI/Shell/TwoPane.h"

#include <cmath>

namespace {
QList<QRectF> &testRegions() {
    static QList<QRectF> regions; // GUI thread: written only by test setup
    return regions;
}
} // namespace

std::optional<PaneCut> TwoPane::cut(QSizeF size, double screenWidth, double x, Idiom idiom,
                                    const QList<QRectF> &regions) {
    const double w = size.width(), h = size.height();
    PaneCut c;
    if (!regions.isEmpty()) {
        const QRectF f = regions.first();
        // A region at least as tall as it is wide separates left from right. Only the first region
        // counts, and it applies to either idiom.
        if (f.width() <= f.height())
            c = {true, f.left(), f.width(), w - f.right()};
        else
            c = {false, f.top(), f.height(), h - f.bottom()};
    } else {
        if (idiom != Idiom::Phone)
            return std::nullopt;
        if (w >= 700 && h >= 500) {
            // Subtracting x turns the screen's middle into the container's coordinates. With both
            // widths 1000 and x 0, m is 500 and the panes are 488 each around the gap of 24.
            const double m = std::round(screenWidth * 0.5 - x); // halves away from zero
            c = {true, m - gapWidth / 2, gapWidth, w - m - gapWidth / 2};
        } else if (w >= 500 && h >= 700) {
            const double m = std::round(h * 0.5);
            c = {false, m - gapWidth / 2, gapWidth, h - m - gapWidth / 2};
        } else {
            return std::nullopt;
        }
    }
    // Both panes must be wider than 200; exactly 200 gives no cut. This also drops cuts that lie
    // outside the window.
    if (c.first > minPane && c.second > minPane)
        return c;
    return std::nullopt;
}

TwoPane::Idiom TwoPane::idiom() {
    return qEnvironmentVariable("QUAVORA_IDIOM") == QLatin1String("pad") ? Idiom::Pad : Idiom::Phone;
}

void TwoPane::setRegions(const QList<QRectF> &regions) { testRegions() = regions; }

PaneCut TwoPane::cutFor(double width, double height, double x, double screenWidth) const {
    return cut({width, height}, screenWidth, x, idiom(), testRegions()).value_or(PaneCut{true, 0, 0, 0});
}

int TwoPane::kind(double width, double height, double x, double screenWidth) const {
    const auto c = cut({width, height}, screenWidth, x, idiom(), testRegions());
    return !c ? 0 : c->vertical ? 2 : 1;
}
