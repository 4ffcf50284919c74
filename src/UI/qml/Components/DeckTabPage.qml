import QtQuick
import Quavora

// The deck's bar item: the deck in the first pane, the docked now-playing screen beside it.
Item {
    id: page
    property bool shown: false
    objectName: "deckPage"
    DuoPane {
        anchors.fill: parent
        shown: page.shown
        Placeholder {
            anchors.fill: parent
            name: "NowPlayingDeck"
            detail: ["Stems", "Lyrics", "Queue", "Eq"][Env.ui ? Env.ui.deckPage : 0]
        }
    }
}
