import QtQuick
import QtQuick.Dialogs

// The system's file dialog in a file of its own, loaded on first use: the dialogs module loads only
// when a file is first picked, not with the settings page.
FileDialog {
    id: picker
    property bool saving: false
    property string suffix: ""
    signal picked(url file)
    fileMode: saving ? FileDialog.SaveFile : FileDialog.OpenFile
    defaultSuffix: suffix
    onAccepted: picker.picked(selectedFile)
}
