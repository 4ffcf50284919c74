import QtQuick
import Quavora.Components

// A tall toggle beside the transport: its symbol with a dot beneath while on. Any change of symbol or
// state plays a selection haptic.
FadeButton {
    id: toggle
    required property string symbol
    required property bool on
    readonly property string look: symbol + on
    objectName: "side-" + symbol
    height: 56
    onLookChanged: Haptics.selection()
    Column {
        anchors.centerIn: parent
        spacing: 4
        FadeIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: toggle.symbol
            size: 19
            color: toggle.on ? Env.palette.label : Env.palette.label3
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 4
            height: 4
            radius: 2
            color: Env.palette.label
            opacity: toggle.on ? 1 : 0
        }
    }
}
