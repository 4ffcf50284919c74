import QtQuick
import Quavora.Components

// One symbol of the icon font, by its symbol name. Lean, as list rows hold several: a symbol that
// crossfades is a FadeIcon.
Text {
    required property string name
    property real size: 24
    text: SymbolMap.glyph(name)
    font.family: "Material Icons"
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
