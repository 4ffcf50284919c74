import QtQuick
import Quavora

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
    width: size
    height: size

    Rectangle {
        objectName: "artPlaceholder"
        anchors.fill: parent
        radius: root.radius
        color: root.pal.placeholder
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
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(root.pal.separator.r, root.pal.separator.g, root.pal.separator.b,
                              root.pal.separator.a * 0.6)
    }
}
