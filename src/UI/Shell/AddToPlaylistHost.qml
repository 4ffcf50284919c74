import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components

// The add-to-playlist sheet from the bottom: half the window, the whole when expanded by its handle.
Drawer {
    id: sheet
    required property Overlays overlays
    readonly property var pal: Env.palette
    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.accent: pal.accent
    readonly property bool wanted: overlays.addToPlaylist.active
    onWantedChanged: expanded = false
    RequestFollow { popup: sheet; wanted: sheet.wanted; onDismissed: sheet.overlays.dismissAddToPlaylist() }
    property bool expanded: false
    objectName: "addToPlaylist"
    parent: Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: parent ? parent.height * (expanded ? 1.0 : 0.5) : 0
    interactive: wanted   // a closed sheet takes no presses from the overlay
    dragMargin: 0         // and never opens by a swipe from the edge
    focus: true           // Escape reaches it
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle { color: sheet.pal.groupedBg; radius: 14 }

    PressSink {}
    // A new sheet for every request: its state (kind aside) starts afresh.
    Loader {
        id: content
        anchors.fill: parent
        anchors.topMargin: 14
        active: sheet.wanted
        sourceComponent: AddToPlaylistSheet {
            overlays: sheet.overlays
            onCancel: sheet.close()
        }
    }
    // The drag handle: a tap or a drag switches between half and whole.
    Rectangle {
        objectName: "dragHandle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 6
        width: 36
        height: 5
        radius: 2.5
        color: sheet.pal.label3
    }
    Item {
        width: parent.width
        height: 20
        TapHandler { onTapped: sheet.expanded = !sheet.expanded }
        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveTranslationChanged: {
                if (activeTranslation.y < -30)
                    sheet.expanded = true
                else if (activeTranslation.y > 30 && sheet.expanded)
                    sheet.expanded = false
            }
        }
    }
}
