import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quavora.SearchRadioDownloads
import Quavora.Components

// Adding or editing one station: a name and a stream address. Save stays off until the view model
// finds the entry valid; closing the sheet any other way changes nothing.
Dialog {
    id: sheet
    required property WebRadioModel stations
    readonly property var pal: Env.palette
    readonly property bool saveable: stations.isValid(nameField.text, urlField.text)
    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.accent: pal.accent
    objectName: "stationSheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 32 : 360)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true           // Escape reaches it
    padding: 16

    function fill() {
        nameField.text = stations.editName
        urlField.text = stations.editUrl
    }
    Connections {
        target: sheet.stations
        function onEditingChanged() {
            if (sheet.stations.editing) {
                sheet.fill()
                sheet.open()
            } else {
                sheet.close()
            }
        }
    }
    // The name takes the keys from the moment the sheet opens, before it has slid in.
    onAboutToShow: nameField.focus = true
    onClosed: stations.cancel()

    background: Rectangle { color: sheet.pal.groupedBg; radius: 14 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    header: RowLayout {
        spacing: 0
        DialogButton {
            objectName: "stationCancel"
            label: "Cancel"
            color: sheet.Material.accent
            onTapped: sheet.close()
        }
        Label {
            objectName: "stationSheetTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: sheet.stations.sheetTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: sheet.pal.label
        }
        DialogButton {
            objectName: "stationSave"
            label: "Save"
            bold: true
            enabled: sheet.saveable
            color: sheet.Material.accent
            onTapped: sheet.stations.save(nameField.text, urlField.text)
        }
    }
    contentItem: Rectangle {
        implicitHeight: fields.implicitHeight
        radius: 10
        color: sheet.pal.cell
        Column {
            id: fields
            width: parent.width
            TextField {
                id: nameField
                objectName: "stationName"
                focus: true
                x: 12
                width: parent.width - 24
                placeholderText: "Name"
                placeholderTextColor: sheet.pal.label3
                color: sheet.pal.label
                background: null
                selectByMouse: true
            }
            Rectangle { x: 12; width: parent.width - 12; height: 1; color: sheet.pal.separator }
            TextField {
                id: urlField
                objectName: "stationUrl"
                x: 12
                width: parent.width - 24
                placeholderText: "Stream URL"
                placeholderTextColor: sheet.pal.label3
                color: sheet.pal.label
                background: null
                selectByMouse: true
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onAccepted: if (sheet.saveable) sheet.stations.save(nameField.text, urlField.text)
            }
        }
    }
}
