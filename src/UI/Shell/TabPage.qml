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

    // The strip between the panes passes from the page's ground to the docked screen's: a grouped page
    // on a light tinted palette otherwise meets it at a hard edge.
    Rectangle {
        id: paneStrip
        objectName: "paneStrip"
        readonly property var ground: stack.currentItem ? stack.currentItem.background : null
        visible: duo.split && duo.docked
        x: duo.cut.first
        width: duo.cut.gap
        height: duo.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: paneStrip.ground && paneStrip.ground.color !== undefined ? paneStrip.ground.color : Env.palette.bg }
            GradientStop { position: 1; color: Env.palette.bg }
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
