import QtQuick
import Quavora.Components

// A square or round artwork thumbnail: the placeholder on the placeholder colour until the image is
// there, and a thin outline over both.
Item {
    id: root
    property string thumb
    property real size: 48
    property real corner: 5
    property bool circle: false
    property string placeholder: "music.note"
    readonly property bool hasImage: art.hasImage
    readonly property alias image: art
    readonly property var pal: Env.palette
    readonly property real radius: circle ? size / 2 : corner
    readonly property color outline: Qt.rgba(pal.separator.r, pal.separator.g, pal.separator.b, pal.separator.a * 0.6)
    width: size
    height: size

    // The placeholder draws the outline itself: a list row has one node fewer to draw.
    Rectangle {
        objectName: "artPlaceholder"
        anchors.fill: parent
        radius: root.radius
        color: root.pal.placeholder
        border.width: 0.5
        border.color: root.outline
        visible: !art.hasImage
        Icon {
            anchors.centerIn: parent
            name: root.placeholder
            size: root.size * 0.38
            color: root.pal.label3
        }
    }
    ArtworkItem {
        id: art
        anchors.fill: parent
        thumb: root.thumb
        size: root.size
        corner: root.corner
        circle: root.circle
    }
    Rectangle {
        visible: art.hasImage
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 0.5
        border.color: root.outline
    }
}
