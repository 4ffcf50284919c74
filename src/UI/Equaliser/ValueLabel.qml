import QtQuick
import QtQuick.Controls
import Quavora.Components

// A tappable number readout, right-aligned in a fixed width so numbers line up.
Item {
    id: value
    property string text: ""
    signal tapped()
    readonly property var pal: Env.palette
    implicitWidth: 76
    implicitHeight: 28
    Label {
        anchors.fill: parent
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        text: value.text
        font.family: Typography.digits
        textFormat: Text.PlainText
        font.pixelSize: Typography.subheadline
        color: value.pal.accent
    }
    ControlTap { onTapped: value.tapped() }
}
