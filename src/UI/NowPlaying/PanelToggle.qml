import QtQuick
import Quavora.Components
import Quavora.NowPlaying

// A square toggle of the button row: inverted (label fill, background symbol) while on.
FadeButton {
    id: toggle
    required property string symbol
    required property bool on
    objectName: "panel-" + symbol
    width: 40
    height: 40
    onOnChanged: Haptics.selection()
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: toggle.on ? Env.palette.label : "transparent"
        Icon {
            anchors.centerIn: parent
            name: toggle.symbol
            size: 19
            color: toggle.on ? Env.palette.bg : Env.palette.label2
        }
    }
}
