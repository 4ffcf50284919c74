import QtQuick
import Quavora.Components

// One artist: round artwork, the name and the stem coverage flag. Screens wrap it in their button.
Item {
    id: row
    property string title
    property string thumb
    property string ratingKey
    readonly property var pal: Env.palette
    implicitHeight: 52
    height: implicitHeight

    Artwork {
        id: art
        anchors.verticalCenter: parent.verticalCenter
        thumb: row.thumb
        size: 44
        circle: true
        placeholder: "person.fill"
    }
    Text {
        objectName: "artistTitle"
        anchors.left: art.right
        anchors.leftMargin: 14
        anchors.right: flagTag.visible ? flagTag.left : parent.right
        anchors.rightMargin: flagTag.visible ? 14 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Typography.body
        color: row.pal.label
    }
    StemFlag {
        id: flag
        key: row.ratingKey
        artist: true
    }
    Tag {
        id: flagTag
        objectName: "stemFlag"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: flag.text.length > 0
        text: flag.text
    }
}
