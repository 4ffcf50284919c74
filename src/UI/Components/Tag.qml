import QtQuick
import Quavora.Components

// An outlined badge that keeps its whole text; the outline always takes the text's colour.
Item {
    id: tag
    property string text
    property var color: null               // null: the palette's label2
    readonly property color ink: tag.color ? tag.color : Env.palette.label2
    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: tag.ink
    }
    Text {
        id: label
        objectName: "tagText"
        anchors.centerIn: parent
        text: tag.text
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.bold: true
        color: tag.ink
    }
}
