import QtQuick
import Quavora.Components

// A row's icon tile: the symbol in its colour on a rounded square tinted with the same colour.
Rectangle {
    id: tile
    required property string name
    property color tint: "#8E8E93"
    width: 29
    height: 29
    radius: 7
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.2)
    Icon {
        anchors.centerIn: parent
        name: tile.name
        size: 18
        color: tile.tint
    }
}
