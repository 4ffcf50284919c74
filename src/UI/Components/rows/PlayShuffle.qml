import QtQuick
import Quavora.Components

// "Play" and "Shuffle" side by side, equally wide.
Item {
    id: pair
    signal play()
    signal shuffle()
    implicitHeight: 50
    readonly property real half: (width - 40 - 14) / 2
    PillButton {
        objectName: "play"
        x: 20
        width: pair.half
        height: parent.height
        text: "Play"
        icon: "play.fill"
        onClicked: pair.play()
    }
    PillButton {
        objectName: "shuffle"
        x: 20 + pair.half + 14
        width: pair.half
        height: parent.height
        text: "Shuffle"
        icon: "shuffle"
        onClicked: pair.shuffle()
    }
}
