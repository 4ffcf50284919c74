/*
 * Chooses between the wide and tall arrangement from the content size, then fills in only the
 * widths and limits that arrangement uses.
 */
#include "UI/NowPlaying/NowPlayingLayout.h"

#include <algorithm>

NowPlayingLayout NowPlayingLayout::of(double w, double h, bool docked, bool duo, bool folded, QSizeF artBox,
                                      double ctlH, bool art) {
    NowPlayingLayout l;
    l.topPad = docked ? 4 : 20;
    // 4 when docked, 6 when folded or duo, else 8.
    l.bottomPad = docked ? 4 : (folded || duo ? 0 : 8) + (folded || duo ? 6 : 0);
    l.wide = w > h * (docked ? 1.2 : 0.9);
    if (l.wide) {
        l.column = std::min(std::max(w * (docked ? 0.46 : 0.42), 300.0), docked ? 420.0 : 440.0);
        // A controls height of 0 is not measured yet, so the panel stays unlimited.
        if (duo && !docked && art && ctlH > 0)
            l.panelMaxHeight = std::min(ctlH, h);
        return l;
    }
    if (!docked) {
        l.controlsMax = w;
        return l;
    }
    // Docked, the controls follow the width of the artwork above them.
    const double side = std::min(artBox.width() - 36, artBox.height() - 16);
    // An art box of 400 by 300 gives a side of 284 and controls 324 wide; an unmeasured box gives
    // 520.
    l.controlsMax = side > 0 ? std::min(std::max(side + 40, 300.0), 520.0) : 520.0;
    return l;
}
