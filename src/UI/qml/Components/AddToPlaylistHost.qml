import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora

// The add-to-playlist sheet from the bottom: half the window, the whole when expanded (its own issue
// fills it).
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
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle { color: sheet.pal.groupedBg; radius: 14 }

    Placeholder {
        anchors.fill: parent
        name: "AddToPlaylistSheet"
        detail: "Add to Playlist" + (sheet.overlays.addToPlaylist.title !== "" ? " · " + sheet.overlays.addToPlaylist.title : "")
    }
    DialogButton {
        anchors.top: parent.top
        anchors.right: parent.right
        label: sheet.expanded ? "Less" : "More"
        color: sheet.pal.accent
        onTapped: sheet.expanded = !sheet.expanded
    }
}
