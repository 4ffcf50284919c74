import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quavora.Components
import Quavora.Settings

// The backup rows: Export saves the document to a file the listener names, Import restores from one at
// once; the alert "Backup" tells what went wrong or what was restored.
Column {
    id: cells
    width: parent ? parent.width : 0
    property BackupController backup: BackupController {}
    property bool line: true
    readonly property var pal: Env.palette

    ValueCell {
        objectName: "exportCell"
        title: "Export"; value: cells.backup.exportValue
        icon: "square.and.arrow.up"; iconBg: "#007AFF"
        // The document is encoded first: a failure shows the alert and no dialog opens.
        TapHandler { onTapped: cells.backup.prepareExport() }
    }
    ValueCell {
        objectName: "importCell"
        title: "Import"
        icon: "square.and.arrow.down"; iconBg: "#34C759"
        line: cells.line
        TapHandler { onTapped: importPicker.pick({ saving: false, nameFilters: ["JSON (*.json)"] }) }
    }

    FileLoader { id: exportPicker; objectName: "exportPicker"; onPicked: file => cells.backup.exportTo(file) }
    FileLoader { id: importPicker; onPicked: file => cells.backup.importFrom(file) }

    Connections {
        target: cells.backup
        function onMessageChanged() { if (cells.backup.message !== "") alert.open() }
        function onReadyToSave() {
            exportPicker.pick({ saving: true, nameFilters: ["JSON (*.json)"], suffix: "json",
                                currentFolder: cells.backup.folder, selectedFile: cells.backup.suggestedFile,
                                offeredName: decodeURIComponent(String(cells.backup.suggestedFile).split("/").pop()) })
        }
    }
    Dialog {
        id: alert
        objectName: "backupAlert"
        readonly property var pal: Env.palette
        Material.theme: pal.dark ? Material.Dark : Material.Light
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(320, parent ? parent.width - 40 : 320)
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        focus: true
        onClosed: cells.backup.dismiss()
        background: Rectangle { color: alert.pal.cell; radius: 14 }
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        header: Label {
            padding: 20
            bottomPadding: 0
            text: "Backup"
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: alert.pal.label
        }
        contentItem: Label {
            objectName: "backupMessage"
            text: cells.backup.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.subheadline
            color: alert.pal.label2
        }
        footer: RowLayout {
            DialogButton {
                objectName: "backupOk"
                Layout.fillWidth: true
                label: "OK"
                bold: true
                color: alert.pal.accent
                onTapped: alert.close()
            }
        }
    }
}
