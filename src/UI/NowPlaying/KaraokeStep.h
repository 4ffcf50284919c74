#pragma once
// One tap on the karaoke button: from off it switches karaoke on and shows the lyrics; with karaoke on
// and the lyrics hidden it only shows them; with the lyrics showing it switches karaoke off and goes
// back to the artwork (full screen) or the stems page (docked). Any thread (pure).
#include "UI/Components/navigation/DeckPage.h"
#include "UI/NowPlaying/NpPanel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct KaraokeStep {
    Q_GADGET
    QML_VALUE_TYPE(karaokeStep)
    Q_PROPERTY(bool toggle MEMBER toggle)
    Q_PROPERTY(bool karaoke MEMBER karaoke)
    Q_PROPERTY(int panel MEMBER panel)
    Q_PROPERTY(int deckPage MEMBER deckPage)
public:
    bool toggle = false;            // whether the player's karaoke switches
    bool karaoke = false;           // the state afterwards
    int panel = NpPanel::Art;       // full screen: the panel to show
    int deckPage = DeckPage::Stems; // docked: the deck page to show

    // `lyricsShown`: full screen, the panel is Lyrics; docked, the deck shows its Lyrics page.
    static KaraokeStep of(bool karaokeOn, bool lyricsShown);

    bool operator==(const KaraokeStep &) const = default;
};
