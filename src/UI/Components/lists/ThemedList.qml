import QtQuick
import Quavora.Components

// A list painted from the palette: grouped lists on groupedBg, plain ones on bg.
ListView {
    id: list
    property bool grouped: false
    readonly property var pal: Env.palette
    clip: true
    reuseItems: true
    Rectangle {
        parent: list
        z: -1
        anchors.fill: parent
        color: list.grouped ? list.pal.groupedBg : list.pal.bg
    }
}
