import QtQuick
import Quavora.Components

// A square or round artwork thumbnail: the placeholder on the placeholder colour until the image is
// there, and a thin outline over both, all drawn by the one item.
ArtworkItem {
    id: root
    property string placeholder: "music.note"
    readonly property ArtworkItem image: root
    readonly property var pal: Env.palette
    readonly property real radius: circle ? size / 2 : corner
    size: 48
    corner: 5
    width: size
    height: size
    glyph: SymbolMap.glyph(placeholder)
    fill: pal.placeholder
    ink: pal.label3
    outline: Qt.rgba(pal.separator.r, pal.separator.g, pal.separator.b, pal.separator.a * 0.6)
}
