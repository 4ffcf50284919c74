import QtQuick
import QtQuick.Controls
import Quavora.Components

// A dialog's button: its title as plain text (never upper-cased, no mnemonics).
Item {
    id: button
    property string label
    property color color
    property bool bold: false
    signal tapped()
    implicitHeight: 48
    implicitWidth: text.implicitWidth + 32
    opacity: enabled ? 1 : 0.4
    Label {
        id: text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 16)
        text: button.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Typography.body
        font.weight: button.bold ? Font.DemiBold : Font.Normal
        color: button.color
    }
    // Its own press: nothing beneath the overlay acts on it.
    ControlTap { onTapped: button.tapped() }
}
