import QtQuick
import Quavora.Components

// The round more-actions button; the screen that places it shows the song's actions.
FadeButton {
    id: button
    objectName: "ellipsis"
    width: 32
    height: 32
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Env.palette.fill
        Icon {
            anchors.centerIn: parent
            name: "ellipsis"
            size: 15
            font.bold: true
            color: Env.palette.label
        }
    }
}
