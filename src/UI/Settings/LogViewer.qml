import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// The log as a sheet: read once when it opens, again on Refresh; selectable plain text, newest at the
// bottom.
Popup {
    id: sheet
    required property DiagnosticsModel diagnostics
    readonly property var pal: Env.palette
    objectName: "logViewer"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(0, parent.height - height) : 0
    width: parent ? Math.min(parent.width, 720) : 400
    height: parent ? parent.height - 24 : 600
    onAboutToShow: diagnostics.refresh()

    background: Rectangle { color: sheet.pal.bg; radius: 12 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    Item {
        id: bar
        width: parent.width
        height: 52
        Label {
            objectName: "logDone"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Done"
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: sheet.pal.accent
            TapHandler { onTapped: sheet.close() }
        }
        Label {
            anchors.centerIn: parent
            text: "Log"
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: sheet.pal.label
        }
        Label {
            objectName: "logRefresh"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Refresh"
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: sheet.pal.accent
            TapHandler { onTapped: sheet.diagnostics.refresh() }
        }
    }

    ScrollView {
        id: scroll
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        TextArea {
            id: area
            objectName: "logText"
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            padding: 12
            text: sheet.diagnostics.text
            font.family: "monospace"
            font.pixelSize: 11
            color: sheet.diagnostics.empty ? sheet.pal.label2 : sheet.pal.label
            background: null
            // The newest lines are at the end.
            onTextChanged: Qt.callLater(sheet.toEnd)
        }
    }
    function toEnd() {
        const f = scroll.contentItem
        if (f && f.contentHeight > f.height)
            f.contentY = f.contentHeight - f.height
    }
}
