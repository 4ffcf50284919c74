import QtQuick
import QtQuick.Controls
import Quavora.Components

// The compact header above the mixer, queue and lyrics panels: a small cover, the title and artist on
// one line each, and the song's actions.
Item {
    id: header
    property string title
    property string artist
    property string thumb
    property bool menu: true
    property bool compact: false
    signal actions()
    objectName: "miniHeader"
    implicitHeight: (compact ? 52 : 64) + 2 * (compact ? 6 : 10)

    Artwork {
        id: art
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        thumb: header.thumb
        size: header.compact ? 52 : 64
        corner: 8
    }
    Column {
        anchors.left: art.right
        anchors.leftMargin: 14
        anchors.right: more.visible ? more.left : parent.right
        anchors.rightMargin: more.visible ? 14 : 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Label {
            width: parent.width
            text: header.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: Env.palette.label
        }
        Label {
            width: parent.width
            text: header.artist
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.subheadline
            color: Env.palette.label2
        }
    }
    EllipsisButton {
        id: more
        visible: header.menu
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        onTapped: header.actions()
    }
}
