import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Shell

// Shows the presenter's requests for one level: 0 over the window, 1 inside the now-playing cover.
// Qt puts every popup on the window's overlay, so the popups exist only while this level is in front.
Item {
    id: host
    required property int level
    readonly property Overlays overlays: Env.overlays
    readonly property bool mine: overlays !== null && overlays.level === level
    readonly property var pal: Env.palette
    objectName: "overlayHost" + level
    // The sheets and dialogs are made on this level's first request, not with the window: they are
    // a good part of the start-up, and most runs never open one.
    readonly property bool requested: mine && (overlays.actions.active || overlays.confirm.active
                                                || overlays.prompt.active || overlays.addToPlaylist.active
                                                || overlays.photoShown || overlays.crop.active)
    property bool used: false
    onRequestedChanged: if (requested) used = true

    Toast {
        objectName: "toast" + host.level
        // Attached to the host: the toast itself has no window until it has a parent.
        parent: host.Overlay.overlay
        z: 10000
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        hud: host.overlays ? host.overlays.hud : undefined
        // The content this level covers: blurred behind the toast.
        backdrop: host.parent
        shown: host.mine && host.overlays.hud.active
    }

    // Loaded by address, so neither these types nor the modules they import (dialogs, shapes) load
    // before a request: an inline component would have them compiled with the window.
    Loader {
        active: host.mine && (host.used || host.requested)
        source: "OverlaySheets.qml"
    }
}
