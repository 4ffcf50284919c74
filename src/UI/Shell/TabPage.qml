import QtQuick
import Quavora.Components
import Quavora.Shell

// A bar tab's page: its stack in the two-pane container, and the floating mini player.
Item {
    id: page
    required property int tab
    property bool shown: false
    objectName: "tabPage" + tab
    readonly property alias stack: stack
    // Made shown; every later showing is a return to the tab.
    onShownChanged: if (shown) stack.topReshown()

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

    // Made when something is first current, by address: a start with nothing to play does not build
    // the card and its types. Kept once made.
    Loader {
        id: mini
        objectName: "miniSlot"
        readonly property real room: item ? item.room : 0
        readonly property bool needed: App.player.hasCurrent
        anchors.bottom: parent.bottom
        width: duo.split ? duo.cut.first : page.width
        height: 66
        function make() {
            if (source.toString() === "")
                source = "MiniPlayer.qml"
        }
        onNeededChanged: if (needed) make()
        Component.onCompleted: if (needed) make()
    }
}
