import QtQuick
import Quavora.Components

// One inset group: an optional header, the rows on a rounded card, an optional footer.
Column {
    id: section
    property string header: ""
    property string footer: ""
    property bool card: true
    default property alias rows: body.data
    readonly property var pal: Env.palette
    width: parent ? parent.width : 0

    Header {
        visible: section.header !== ""
        width: section.width - 32
        x: 16
        text: section.header
    }
    Rectangle {
        x: 16
        width: section.width - 32
        height: body.height
        radius: 10
        clip: true
        color: section.card ? section.pal.cell : "transparent"
        Column {
            id: body
            width: parent.width
        }
    }
    Footer {
        visible: section.footer !== ""
        width: section.width - 32
        x: 16
        text: section.footer
    }
}
