import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components

// The cover cropper, full window; cancelling calls nothing.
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
    focus: true           // Escape reaches it
    padding: 0
    background: Rectangle { color: "black" }
    contentItem: CoverCropper {
        image: crop.overlays.crop.image
        // No cover (cancelled, or nothing could be encoded) closes the cropper without a call.
        onFinished: (jpeg) => jpeg.byteLength > 0 ? crop.overlays.cropDone(jpeg) : crop.overlays.cropCancelled()
        onCancelled: crop.overlays.cropCancelled()
    }
}
