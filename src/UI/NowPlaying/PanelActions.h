#pragma once
// What the now-playing screen's buttons decide: full screen they switch the screen's own panel; docked
// the screen keeps its artwork and they open the deck's pages instead. The screen holds its panel and
// draws; these give the panel it moves to and make the navigation calls. GUI thread.
#include <QString>

class Ui;

struct PanelActions {
    // The panel after the panel button `p` (an NpPanel): full screen it opens `p`, or closes it back
    // to the artwork when it is the one open; docked the panel stays and the mixer button opens the
    // deck's Stems page.
    static int show(Ui *ui, bool docked, int panel, int p);
    // The mixer button is lit: docked while the deck shows its Stems page, full screen while the
    // mixer panel is open.
    static bool mixerOn(bool docked, int panel, bool hasDeckTab, bool deck, int deckPage);
    // The output button: docked the deck's equaliser page, full screen the equaliser screen in the
    // Settings tab.
    static void route(Ui *ui, bool docked);
    // The artist line: the artist's page in the library; false (nothing opens) when the song names no
    // artist key.
    static bool openArtist(Ui *ui, const QString &key, const QString &name);
    // A swipe on the queue handle ended at (dx, dy): whether it toggles the queue. Up past 50 pt
    // opens it (when "swipeUpQueue" allows), down past 50 pt closes it; a swipe more sideways than
    // vertical does nothing.
    static bool handleSwipe(double dx, double dy, int panel, bool swipeUpQueue);
    static constexpr double handleSwipeDistance = 50;
};
