import QtQuick
import Quavora.Components

// A large rounded button: an icon and a headline in the accent on the palette's fill.
Rectangle {
    id: pill
    property string text
    property string icon
    signal clicked()
    implicitHeight: 50
    implicitWidth: row.implicitWidth + 32
    radius: 12
    color: Env.palette.fill
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.icon
            size: 17
            font.weight: Font.DemiBold
            color: Env.palette.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: Env.palette.accent
        }
    }
    ControlTap { onTapped: pill.clicked() }
}
