import QtQuick
import Quavora

// A bar tab's page: its stack in the two-pane container, and the floating mini player.
Item {
    id: page
    required property int tab
    property bool shown: false
    objectName: "tabPage" + tab
    readonly property alias stack: stack

    DuoPane {
        id: duo
        anchors.fill: parent
        shown: page.shown
        TabStack {
            id: stack
            objectName: "stack" + page.tab
            anchors.fill: parent
            tab: page.tab
            room: mini.room
        }
    }

    MiniPlayer {
        id: mini
        width: duo.split ? duo.cut.first : page.width
    }
}
