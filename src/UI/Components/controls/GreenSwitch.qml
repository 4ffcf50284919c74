import QtQuick
import Quavora.Components

// A bare switch: a green track when on, a white knob; a tap reports the new state.
Rectangle {
    id: sw
    property bool checked: false
    // False when the row around it takes the tap.
    property bool tappable: true
    signal toggled(bool on)
    readonly property var pal: Env.palette
    width: 51
    height: 31
    radius: height / 2
    color: checked ? "#34C759" : pal.fillStrong
    Behavior on color { ColorAnimation { duration: 150 } }
    Rectangle {
        width: 27; height: 27; radius: height / 2
        y: 2
        x: sw.checked ? parent.width - width - 2 : 2
        color: "white"
        Behavior on x { NumberAnimation { duration: 150 } }
    }
    ControlTap {
        enabled: sw.tappable
        onTapped: {
            Haptics.selection()
            sw.toggled(!sw.checked)
        }
    }
    Accessible.role: Accessible.CheckBox
    Accessible.checked: checked
}
