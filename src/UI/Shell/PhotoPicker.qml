import QtQuick
import QtQuick.Dialogs
import Quavora.Components

// The photo picker for a cover, in a file of its own: the dialogs module loads only when a sheet host
// is first made.
FileDialog {
    id: picker
    required property Overlays overlays
    objectName: "photoPicker"
    title: "Choose a Photo"
    nameFilters: [overlays.imageFilter()]
    currentFolder: overlays.photoFolder()
    onAccepted: { overlays.photoShown = false; overlays.photoChosen(selectedFile) }
    onRejected: overlays.photoShown = false
    readonly property bool wanted: overlays.photoShown
    onWantedChanged: wanted ? open() : close()
    Component.onCompleted: if (wanted) open()
    property FileDialogLook look: FileDialogLook { dialog: picker }
}
