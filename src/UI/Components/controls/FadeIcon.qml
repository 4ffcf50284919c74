import QtQuick
import Quavora.Components

// An icon whose new symbol crossfades in 0.15 s.
Icon {
    id: icon
    Behavior on text {
        SequentialAnimation {
            NumberAnimation { target: icon; property: "opacity"; to: 0; duration: 75 }
            PropertyAction {}
            NumberAnimation { target: icon; property: "opacity"; to: 1; duration: 75 }
        }
    }
}
