/*
 * Turns button presses and a finished swipe into a returned value or a call on Ui, with `docked`
 * choosing between the deck and the screen's own panels. It holds no state: the caller passes in
 * its current panel and takes the next one from show().
 */
#include "UI/NowPlaying/PanelActions.h"
#include "Plex/Artist.h"
#include "UI/Components/navigation/DeckPage.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/NowPlaying/NpPanel.h"

#include <cmath>

int PanelActions::show(Ui *ui, bool docked, int panel, int p) {
    if (docked) {
        if (p == NpPanel::Mixer && ui)
            ui->showDeck(DeckPage::Stems);
        return panel;
    }
    // With the queue open, the queue button gives Art and the mixer button gives Mixer.
    return panel == p ? int(NpPanel::Art) : p;
}

bool PanelActions::mixerOn(bool docked, int panel, bool hasDeckTab, bool deck, int deckPage) {
    if (docked)
        return hasDeckTab && deck && deckPage == DeckPage::Stems;
    return panel == NpPanel::Mixer;
}

void PanelActions::route(Ui *ui, bool docked) {
    if (!ui)
        return;
    if (docked)
        ui->showDeck(DeckPage::Eq);
    else
        ui->showInSettings(Route::of(Route::Eq));
}

bool PanelActions::openArtist(Ui *ui, const QString &key, const QString &name) {
    if (!ui || key.isEmpty())
        return false;
    Artist artist;
    artist.ratingKey = key;
    artist.title = name;
    artist.sortTitle = name;
    ui->showInLibrary(Route::artistPage(artist));
    return true;
}

bool PanelActions::handleSwipe(double dx, double dy, int panel, bool swipeUpQueue) {
    // A tie counts as sideways, so (60, 60) does nothing.
    if (std::abs(dy) <= std::abs(dx))
        return false;
    if (panel == NpPanel::Queue)
        return dy > handleSwipeDistance;
    // From another panel (10, -60) opens the queue if allowed; exactly -50 does not.
    return dy < -handleSwipeDistance && swipeUpQueue;
}
