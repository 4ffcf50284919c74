import QtQuick
import Quavora.Components

// A plain button in the press-fade look: its content fades and shrinks while pressed; a release
// inside runs `tapped`.
Item {
    id: button
    default property alias content: fade.data
    readonly property bool pressed: area.pressed
    signal tapped()
    PressFade {
        id: fade
        anchors.fill: parent
        pressed: area.pressed && area.containsMouse
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.tapped()
    }
}
