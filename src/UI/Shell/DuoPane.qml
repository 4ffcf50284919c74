import QtQuick
import QtQuick.Window
import Quavora.Components
import Quavora.Shell

// Two panes when the window is wide enough: the page, a 24 px strip, the docked now-playing screen.
// The page stays in its pane, never reparented; only the pane's width changes.
Item {
    id: duo
    property bool shown: true
    property bool docked: true   // the second pane shows the docked now-playing screen
    default property alias content: firstPane.data
    readonly property Ui ui: Env.ui
    property real originX: 0
    readonly property real screenWidth: Window.width > 0 ? Window.width : width
    readonly property int kind: TwoPane.kind(width, height, originX, screenWidth)
    readonly property var cut: TwoPane.cutFor(width, height, originX, screenWidth)
    readonly property bool split: kind === 2

    function measure() { originX = mapToItem(null, 0, 0).x }
    function report() {
        // A page not laid out yet has no size: its cut says nothing about the window.
        if (!shown || !ui || width <= 0 || height <= 0)
            return
        ui.setUnfolded(kind >= 1)
        ui.setSplit(kind === 2)
    }
    onWidthChanged: measure()
    // After the layout pass: a report may change the bar, and so which page the layout shows.
    onShownChanged: Qt.callLater(report)
    onKindChanged: Qt.callLater(report)
    readonly property bool sized: width > 0 && height > 0
    onSizedChanged: Qt.callLater(report)
    onUiChanged: Qt.callLater(report)
    Component.onCompleted: { measure(); Qt.callLater(report) }

    Item {
        id: firstPane
        objectName: "firstPane"
        x: 0
        width: duo.split ? duo.cut.first : duo.width
        height: duo.height
        clip: duo.split
    }

    Loader {
        objectName: "secondPane"
        active: duo.split && duo.docked
        x: duo.cut.first + duo.cut.gap
        width: duo.cut.second
        height: duo.height
        // By address: the screen's types load only when a window is wide enough to dock it.
        // Incubated over the frames after the first: the tab root alone holds up the window.
        asynchronous: true
        Component.onCompleted: setSource("../NowPlaying/NowPlayingScreen.qml", { docked: true })
    }
}
