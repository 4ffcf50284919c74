import QtQuick
import QtQuick.Dialogs

// The system's file dialog in a file of its own, loaded on first use: the dialogs module loads only
// when a file is first picked, not with the settings page.
FileDialog {
    id: picker
    property bool saving: false
    property string suffix: ""
    // The name a save offers. Qt 6.4's own dialog drops a file chosen before it opens and shows an empty
    // name field: the name goes into that field once the dialog shows, as if typed.
    property string offeredName: ""
    signal picked(url file)
    fileMode: saving ? FileDialog.SaveFile : FileDialog.OpenFile
    defaultSuffix: suffix
    onAccepted: picker.picked(selectedFile)
    onVisibleChanged: if (visible && saving && offeredName !== "") Qt.callLater(offerName)
    property FileDialogLook look: FileDialogLook { dialog: picker }

    function nameField(item) {
        if (!item || !item.visible) // the newest dialog that shows: the photo picker's may be beneath
            return null
        if (item.objectName === "fileNameTextField")
            return item
        for (let i = item.children.length - 1; i >= 0; --i) {
            const found = nameField(item.children[i])
            if (found)
                return found
        }
        return null
    }
    function offerName() {
        // The dialog is a popup on the window's overlay, which an ApplicationWindow keeps beside its
        // content item, not inside it: search from the window's root item.
        let top = parentWindow ? parentWindow.contentItem : null
        while (top && top.parent)
            top = top.parent
        const field = nameField(top)
        if (!field || field.text !== "")
            return
        field.text = offeredName
        field.editingFinished() // the dialog takes the name as it takes a typed one
    }
}
