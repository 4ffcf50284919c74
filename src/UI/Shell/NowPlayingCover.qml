import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Shell

// The full-window now-playing cover: open while Ui.nowPlayingOpen; any close writes false back.
Popup {
    id: cover
    required property Ui ui
    readonly property var pal: Env.palette
    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.accent: pal.accent
    objectName: "cover"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    dim: false
    // The screen paints its own background and moves it: the app shows through while it is dragged.
    background: Item {}
    enter: Transition { NumberAnimation { property: "y"; from: cover.height; to: 0; duration: 300; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "y"; from: 0; to: cover.height; duration: 250; easing.type: Easing.InCubic } }

    // Any close writes false back.
    RequestFollow { popup: cover; wanted: cover.ui.nowPlayingOpen; onDismissed: cover.ui.nowPlayingOpen = false }

    contentItem: Item {
        PressSink {}
        // Reports the fold of the cover's own area: entering the split layout closes it.
        readonly property int kind: TwoPane.kind(width, height, 0, width)
        onKindChanged: report()
        function report() {
            if (kind === 0 || !cover.visible)
                return
            cover.ui.setUnfolded(true)
            cover.ui.setSplit(kind === 2)
        }

        // Made on the first open: the window's first frame does not wait for the screen.
        Loader {
            id: screen
            objectName: "coverScreen"
            anchors.fill: parent
            // By address, so the screen's types and modules load with it, not with the window.
            function make() {
                if (source.toString() === "")
                    setSource("../NowPlaying/NowPlayingScreen.qml", { docked: false })
            }
            Connections {
                target: cover.ui
                function onNowPlayingOpenChanged() { if (cover.ui.nowPlayingOpen) screen.make() }
            }
            Component.onCompleted: if (cover.ui.nowPlayingOpen) make()
        }
        Item {
            objectName: "coverClose"
            anchors.top: parent.top
            anchors.right: parent.right
            width: 52; height: 52
            Icon { anchors.centerIn: parent; name: "xmark"; color: cover.pal.label2 }
            ControlTap { onTapped: cover.close() }
        }
        OverlayHost {
            anchors.fill: parent
            level: 1
        }
    }
    onOpened: contentItem.report()
}
