import QtQuick
import Quavora.Components

// One playlist in a list: the cover, the title, the song count, a badge and the chevron; the whole
// row takes taps. The screen attaches the menu.
Item {
    id: row
    property string title
    property string countText
    property string thumb
    property string badge: ""                  // none when empty ("SMART" for a server playlist)
    property string placeholder: "music.note.list"
    signal clicked()
    readonly property var pal: Env.palette
    implicitHeight: 76
    height: implicitHeight

    Artwork {
        id: art
        objectName: "playlistArt"
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        thumb: row.thumb
        size: 60
        corner: 6
        placeholder: row.placeholder
    }
    Column {
        anchors.left: art.right
        anchors.leftMargin: 14
        anchors.right: badgeTag.visible ? badgeTag.left : chevron.left
        anchors.rightMargin: badgeTag.visible ? 8 : 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "playlistTitle"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.body
            color: row.pal.label
        }
        Text {
            objectName: "playlistCount"
            width: parent.width
            text: row.countText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Typography.subheadline
            color: row.pal.label2
        }
    }
    Tag {
        id: badgeTag
        objectName: "playlistBadge"
        anchors.right: chevron.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: row.badge.length > 0
        text: row.badge
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        size: 14
        font.weight: Font.DemiBold
        color: row.pal.label3
    }
    Rectangle {
        x: 94
        width: parent.width - 94
        height: 1
        anchors.bottom: parent.bottom
        color: row.pal.separator
    }
    TapHandler { onTapped: row.clicked() }
}
