import QtQuick
import Quavora.Components
import Quavora.NowPlaying

// A small square toggle of the queue panel: the symbol inverted on the label colour when on.
Item {
    id: toggle
    required property string symbol
    property bool on: false
    signal clicked()
    objectName: "queueToggle-" + symbol
    width: 36
    height: 30
    Accessible.role: Accessible.CheckBox
    Accessible.checked: on
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: toggle.on ? Env.palette.label : Env.palette.fill
    }
    Icon {
        anchors.centerIn: parent
        objectName: "queueToggleGlyph"
        name: toggle.symbol
        size: 15
        font.weight: Font.DemiBold
        color: toggle.on ? Env.palette.bg : Env.palette.label2
    }
    TapHandler { onTapped: toggle.clicked() }
}
