/*
 * Picks each measure from the form flags and the width left between the margins, which is why
 * margin is set first. Where docked and folded both hold, docked decides the title and bar tops.
 */
#include "UI/NowPlaying/ControlsMetrics.h"

ControlsMetrics ControlsMetrics::of(double width, bool wide, bool docked, bool folded, bool duo, bool art) {
    ControlsMetrics m;
    m.margin = docked ? (wide ? 14 : 20) : 28;
    // Docked and not wide, a width of 350 leaves 310 and is narrow.
    m.narrow = width - 2 * m.margin < 312;
    m.compact = docked || folded;
    m.sideWidth = m.narrow ? 36 : 40;
    m.symbol = m.narrow ? 28 : 34;
    m.box = m.narrow ? 52 : 72;
    m.playFrame = m.narrow ? 64 : 80;
    m.playSymbol = m.narrow ? 42 : 48;
    m.rowHeight = m.compact ? 76 : 84;
    m.rowTop = m.compact ? 4 : 14;
    if (folded)
        m.titleTop = docked ? 8 : 20;
    else
        m.titleTop = docked ? 8 : (duo && !wide ? 30 : 14);
    if (docked)
        m.barTop = wide ? 14 : 18;
    else if (folded)
        m.barTop = 14;
    else
        m.barTop = wide ? 24 : (art ? 34 : 30);
    return m;
}
