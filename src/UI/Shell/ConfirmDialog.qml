import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quavora.Components

// The confirmation: title, optional message, the confirming button (red when destructive), Cancel.
Dialog {
    id: dialog
    required property Overlays overlays
    readonly property var pal: Env.palette
    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.accent: pal.accent
    readonly property var request: overlays.confirm
    readonly property bool wanted: request.active
    RequestFollow { popup: dialog; wanted: dialog.wanted; onDismissed: dialog.overlays.dismissConfirm() }
    objectName: "confirmDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(320, parent ? parent.width - 40 : 320)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true           // Escape reaches it

    // Our own card: the style's is drawn through a shader effect, which the software renderer skips.
    background: Rectangle { color: dialog.pal.cell; radius: 14 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    header: Label {
        padding: 20
        bottomPadding: 0
        text: dialog.request.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Typography.body
        font.weight: Font.DemiBold
        color: dialog.pal.label
    }
    contentItem: Label {
        visible: dialog.request.hasMessage
        text: dialog.request.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Typography.subheadline
        color: dialog.pal.label2
    }
    footer: RowLayout {
        spacing: 0
        DialogButton {
            objectName: "confirmCancel"
            Layout.fillWidth: true
            label: "Cancel"
            color: dialog.Material.accent
            onTapped: dialog.close()
        }
        DialogButton {
            objectName: "confirmButton"
            Layout.fillWidth: true
            label: dialog.request.button
            bold: true
            color: dialog.request.destructive ? dialog.pal.red : dialog.Material.accent
            onTapped: dialog.overlays.acceptConfirm()
        }
    }
}
