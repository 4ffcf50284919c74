import QtQuick
import QtQuick.Controls
import Quavora

// A row with a switch, tinted a fixed green.
SettingsRow {
    id: cell
    property string title: ""
    property string icon: ""
    property color iconBg: "#8E8E93"
    property bool checked: false
    signal toggled(bool on)
    inset: icon !== "" ? 59 : 16

    Row {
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
            text: cell.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: cell.pal.label
            elide: Text.ElideRight
        }
    }
    // A switch drawn here: a green track when on, a white knob.
    Rectangle {
        id: toggle
        objectName: "toggle"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 51
        height: 31
        radius: height / 2
        color: cell.checked ? "#34C759" : cell.pal.fillStrong
        Behavior on color { ColorAnimation { duration: 150 } }
        Rectangle {
            width: 27
            height: 27
            radius: height / 2
            y: 2
            x: cell.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 150 } }
        }
        Accessible.role: Accessible.CheckBox
        Accessible.name: cell.title
        Accessible.checked: cell.checked
    }
    TapHandler {
        onTapped: {
            Haptics.selection()
            cell.toggled(!cell.checked)
        }
    }
}
