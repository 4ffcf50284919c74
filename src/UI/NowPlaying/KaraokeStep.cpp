/*
 * Settles the karaoke state after the tap first, then derives both the panel and the deck page
 * from it.
 */
#include "UI/NowPlaying/KaraokeStep.h"

KaraokeStep KaraokeStep::of(bool karaokeOn, bool lyricsShown) {
    KaraokeStep s;
    if (karaokeOn && !lyricsShown) {
        s.karaoke = true;
    } else {
        s.toggle = true;
        s.karaoke = !karaokeOn;
    }
    s.panel = s.karaoke ? NpPanel::Lyrics : NpPanel::Art;
    s.deckPage = s.karaoke ? DeckPage::Lyrics : DeckPage::Stems;
    return s;
}
