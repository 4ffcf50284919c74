import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import Quavora

// Shows the presenter's requests for one level: 0 over the window, 1 inside the now-playing cover.
// Qt puts every popup on the window's overlay, so the popups exist only while this level is in front.
Item {
    id: host
    required property int level
    readonly property Overlays overlays: Env.overlays
    readonly property bool mine: overlays !== null && overlays.level === level
    readonly property var pal: Env.palette
    objectName: "overlayHost" + level

    Toast {
        objectName: "toast" + host.level
        // Attached to the host: the toast itself has no window until it has a parent.
        parent: host.Overlay.overlay
        z: 10000
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        hud: host.overlays ? host.overlays.hud : undefined
        shown: host.mine && host.overlays.hud.active
    }

    Loader {
        active: host.mine
        sourceComponent: Item {
            ActionSheet { overlays: host.overlays }
            ConfirmDialog { overlays: host.overlays }
            PromptDialog { overlays: host.overlays }
            CropHost { overlays: host.overlays }
            AddToPlaylistHost { overlays: host.overlays }
            FileDialog {
                id: picker
                objectName: "photoPicker"
                title: "Choose a Photo"
                nameFilters: [host.overlays.imageFilter()]
                currentFolder: host.overlays.photoFolder()
                onAccepted: { host.overlays.photoShown = false; host.overlays.photoChosen(selectedFile) }
                onRejected: host.overlays.photoShown = false
                readonly property bool wanted: host.overlays.photoShown
                onWantedChanged: wanted ? open() : close()
                Component.onCompleted: if (wanted) open()
            }
        }
    }
}
