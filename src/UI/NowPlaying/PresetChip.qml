import QtQuick
import Quavora.Components
import Quavora.NowPlaying

// A capsule of the mixer's chip strip; a selected chip is drawn inverted. A long press or a right
// click asks for its menu.
Rectangle {
    id: chip
    required property string text
    required property string icon
    required property bool selected
    signal tapped()
    signal menuRequested(real x, real y)
    readonly property var pal: Env.palette
    readonly property color ink: selected ? pal.bg : pal.label

    implicitWidth: content.implicitWidth + 28
    implicitHeight: 32
    radius: height / 2
    color: selected ? pal.label : pal.fill

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        Icon {
            visible: chip.icon !== ""
            name: chip.icon
            size: 15
            color: chip.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "chipText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: chip.ink
        }
    }
    TapHandler {
        objectName: "chipPress"
        // A context menu's hold: half a second.
        longPressThreshold: 0.5
        onTapped: chip.tapped()
        onLongPressed: chip.menuRequested(point.position.x, point.position.y)
    }
    TapHandler {
        acceptedButtons: Buttons.Right
        onTapped: (point) => chip.menuRequested(point.position.x, point.position.y)
    }
}
