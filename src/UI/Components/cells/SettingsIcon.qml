import QtQuick
import Quavora.Components

// A row's icon tile: the symbol in its colour on a rounded square of the same colour at 16 %.
Rectangle {
    id: tile
    required property string name
    property color tint: "#8E8E93"
    width: 30
    height: 30
    radius: 8
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.16)
    Icon {
        anchors.centerIn: parent
        name: tile.name
        size: 15
        font.weight: Font.DemiBold
        color: tile.tint
    }
}
