import QtQuick
import QtQuick.Controls
import Quavora.Components

// A row with an optional icon tile, a title and a value on the trailing side.
SettingsRow {
    id: cell
    property string title: ""
    property string value: ""
    property string icon: ""
    property color iconBg: "#8E8E93"
    property bool chevron: false
    // Greyed: both texts in the tertiary colour, for a row that offers nothing yet.
    property bool muted: false
    inset: icon !== "" ? 60 : 16

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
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
            color: cell.muted ? cell.pal.label3 : cell.pal.label
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: cell.value
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: cell.muted ? cell.pal.label3 : cell.pal.label2
            elide: Text.ElideRight
            width: Math.min(implicitWidth, cell.width * 0.5)
        }
        Icon {
            visible: cell.chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 20
            color: cell.pal.label3
        }
    }
}
