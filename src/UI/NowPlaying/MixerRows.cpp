/*
 * Splits the panel's height among the fader rows, limits the row height and derives the gap that
 * centres the block.
 */
#include "UI/NowPlaying/MixerRows.h"

#include <algorithm>

MixerRows mixerRows(double height, double chipsH, int n, bool roomy, bool spread) {
    n = std::max(n, 1);
    // With height 400, chipsH 48 and 4 rows the share is 86; neither roomy nor spread, it is cut
    // to 62, leaving a gap of 28.
    const double share = (height - chipsH - 8) / n;
    MixerRows out;
    out.rowHeight = roomy ? std::max(share, 68.0) : std::min(std::max(share, spread ? 40.0 : 30.0), 62.0);
    out.topGap = std::max(0.0, (height - out.rowHeight * n) / 2 - chipsH);
    return out;
}
