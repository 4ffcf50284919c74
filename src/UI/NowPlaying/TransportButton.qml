import QtQuick
import Quavora.Components
import Quavora.NowPlaying

// A transport symbol centred in a square hit box.
HoldButton {
    id: button
    required property string symbol
    property real size: 34
    property real box: 72
    objectName: "transport-" + symbol
    width: box
    height: box
    Icon {
        anchors.centerIn: parent
        name: button.symbol
        size: button.size
        color: Env.palette.label
    }
}
