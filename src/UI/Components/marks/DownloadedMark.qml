import QtQuick
import Quavora.Components

// The downloaded mark.
Item {
    id: mark
    property var color: null               // null: the palette's label2
    property real size: 14
    width: size
    height: size
    Icon {
        anchors.centerIn: parent
        name: "arrow.down.circle.fill"
        size: mark.size
        color: mark.color ? mark.color : Env.palette.label2
    }
}
