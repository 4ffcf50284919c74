import QtQuick
import QtQuick.Controls
import Quavora.Components

// A row with a switch, tinted a fixed green.
SettingsRow {
    id: cell
    property string title: ""
    property string icon: ""
    property color iconBg: "#8E8E93"
    property bool checked: false
    signal toggled(bool on)
    inset: icon !== "" ? 60 : 16

    Row {
        id: line
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: toggle.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        SettingsIcon {
            visible: cell.icon !== ""
            name: cell.icon !== "" ? cell.icon : "info.circle"
            tint: cell.iconBg
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            // Ends short of the switch on a narrow window.
            width: Math.min(implicitWidth, line.width - x - 8)
            text: cell.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: cell.pal.label
            elide: Text.ElideRight
        }
    }
    GreenSwitch {
        id: toggle
        objectName: "toggle"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: cell.checked
        tappable: false
        Accessible.name: cell.title
    }
    TapHandler {
        onTapped: {
            Haptics.selection()
            cell.toggled(!cell.checked)
        }
    }
}
