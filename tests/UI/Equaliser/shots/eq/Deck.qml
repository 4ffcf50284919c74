import QtQuick
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The deck's equaliser page on the deck's background, the equaliser on or off.
Rectangle {
    id: deck
    property bool on: true
    color: Env.palette.bg
    Component.onCompleted: Fixture.setEqEnabled(on)
    DeckEqPanel { anchors.fill: parent }
}
