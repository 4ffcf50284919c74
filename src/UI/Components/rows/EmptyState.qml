import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components

// A full-width message: symbol, title, message and an optional button on an accent capsule.
Item {
    id: empty
    property string icon
    property string title
    property string message
    property string action: ""     // no button when empty
    signal triggered()
    readonly property var pal: Env.palette
    implicitWidth: parent ? parent.width : 320
    implicitHeight: column.implicitHeight + 140

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 80
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: empty.icon
            size: 52
            color: empty.pal.label3
        }
        Item { width: 1; height: 14 }
        Label {
            objectName: "emptyTitle"
            width: parent.width
            text: empty.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Typography.title3
            font.weight: Font.DemiBold
            color: empty.pal.label
        }
        Item { width: 1; height: 6 }
        Label {
            objectName: "emptyMessage"
            width: parent.width
            text: empty.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Typography.subheadline
            color: empty.pal.label2
        }
        Item { width: 1; height: 16; visible: empty.action !== "" }
        Rectangle {
            objectName: "emptyButton"
            visible: empty.action !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            width: buttonText.implicitWidth + 40
            height: buttonText.implicitHeight + 20
            radius: height / 2
            color: empty.Material.accent
            Label {
                id: buttonText
                anchors.centerIn: parent
                text: empty.action
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                font.weight: Font.DemiBold
                color: "white"
            }
            TapHandler { onTapped: empty.triggered() }
        }
    }
}
