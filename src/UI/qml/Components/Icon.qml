import QtQuick
import Quavora

// One symbol of the icon font, by its symbol name. With `fade`, a new symbol crossfades in 0.15 s.
Text {
    id: icon
    required property string name
    property real size: 24
    property bool fade: false
    text: SymbolMap.glyph(name)
    font.family: "Material Icons"
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Behavior on text {
        enabled: icon.fade
        SequentialAnimation {
            NumberAnimation { target: icon; property: "opacity"; to: 0; duration: 75 }
            PropertyAction {}
            NumberAnimation { target: icon; property: "opacity"; to: 1; duration: 75 }
        }
    }
}
