import QtQuick
import QtQuick.Window
import Quavora.Components

// A row painted from the palette, with its separator in the palette's colour.
Rectangle {
    id: row
    property bool grouped: false
    property real inset: 20
    property bool line: true
    readonly property var pal: Env.palette
    color: grouped ? pal.cell : pal.bg
    Rectangle {
        visible: row.line
        anchors.bottom: parent.bottom
        x: row.inset
        width: parent.width - row.inset
        height: 1 / Screen.devicePixelRatio
        color: row.pal.separator
    }
}
