import QtQuick
import QtQuick.Controls
import Quavora.Components

// A row with a minus and a plus button stepping a whole number within its range.
SettingsRow {
    id: cell
    property string title: ""
    property string icon: ""
    property color iconBg: "#8E8E93"
    property string valueText: ""
    property int value: 0
    property int from: 0
    property int to: 100
    signal stepped(int value)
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
            color: cell.pal.label
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: cell.valueText
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: cell.pal.label2
        }
        Repeater {
            model: [-1, 1]
            Rectangle {
                required property int modelData
                objectName: modelData < 0 ? "minus" : "plus"
                readonly property bool live: modelData < 0 ? cell.value > cell.from : cell.value < cell.to
                width: 44
                height: 30
                radius: 8
                color: cell.pal.fill
                Label {
                    anchors.centerIn: parent
                    text: parent.modelData < 0 ? "\u2212" : "+"
                    font.pixelSize: Typography.title3
                    color: parent.live ? cell.pal.label : cell.pal.label3
                }
                ControlTap {
                    enabled: parent.live
                    onTapped: {
                        Haptics.selection()
                        cell.stepped(cell.value + parent.modelData)
                    }
                }
            }
        }
    }
}
