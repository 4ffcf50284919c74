import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// The karaoke soft-vocals level: a whole number of decibels from -30 to -3.
SettingsRow {
    id: cell
    required property SettingsRootModel settings
    implicitHeight: column.implicitHeight + 24
    inset: 16

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Item {
            width: parent.width
            height: 30
            Row {
                spacing: 14
                anchors.verticalCenter: parent.verticalCenter
                SettingsIcon { name: "music.mic"; tint: "#FA2D48"; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Karaoke Soft Vocals"
                    font.pixelSize: Typography.body
                    color: cell.pal.label
                }
            }
            Label {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: cell.settings.softDb + " dB"
                font.family: Typography.digits
                font.pixelSize: Typography.body
                color: cell.pal.label2
            }
        }
        Row {
            width: parent.width
            spacing: 8
            Label { text: "Quieter"; font.pixelSize: Typography.caption; color: cell.pal.label2; anchors.verticalCenter: parent.verticalCenter }
            Slider {
                id: slider
                handle: SliderKnob { control: slider }
                objectName: "softVocals"
                width: parent.width - 120
                from: -30
                to: -3
                stepSize: 1
                value: cell.settings.softDb
                Accessible.name: "Karaoke Soft Vocals"
                onMoved: cell.settings.setSoftDb(value)
            }
            Label { text: "Louder"; font.pixelSize: Typography.caption; color: cell.pal.label2; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
