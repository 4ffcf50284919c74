import QtQuick
import Quavora.Shell

// The deck's bar item: the deck in the first pane, the docked now-playing screen beside it.
Item {
    id: page
    property bool shown: false
    objectName: "deckPage"
    DuoPane {
        anchors.fill: parent
        shown: page.shown
        // By address: the deck's pages and models load with the deck's first showing.
        Loader {
            objectName: "deckSlot"
            anchors.fill: parent
            source: "../NowPlaying/NowPlayingDeck.qml"
        }
    }
}
