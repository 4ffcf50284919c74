import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora

// The cover cropper, full window (its own issue fills it); cancelling calls nothing.
Popup {
    id: crop
    required property Overlays overlays
    readonly property var pal: Env.palette
    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.accent: pal.accent
    readonly property bool wanted: overlays.crop.active
    RequestFollow { popup: crop; wanted: crop.wanted; onDismissed: crop.overlays.cropCancelled() }
    objectName: "cropHost"
    parent: Overlay.overlay
    x: 0; y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: Rectangle { color: "black" }
    contentItem: Item {
        Placeholder {
            anchors.fill: parent
            name: "CoverCropper"
            detail: "Cover Cropper"
        }
        DialogButton {
            objectName: "cropCancel"
            anchors.top: parent.top
            anchors.right: parent.right
            label: "Cancel"
            color: crop.pal.label
            onTapped: crop.overlays.cropCancelled()
        }
    }
}
