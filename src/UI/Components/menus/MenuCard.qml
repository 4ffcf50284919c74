import QtQuick
import Quavora.Components

// The card under a menu or a picker's list, from the palette: the style's own is a shader effect that
// the software renderer skips.
Rectangle {
    color: Env.palette.cell
    radius: 10
    border.width: 1
    border.color: Env.palette.separator
}
