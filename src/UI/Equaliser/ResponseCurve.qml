import QtQuick
import Quavora.Components
import Quavora.Equaliser

// The equaliser's response curve in the window's palette.
EqCurve {
    readonly property var pal: Env.palette
    accent: pal.accent
    label: pal.label
    label2: pal.label2
    label3: pal.label3
    separator: pal.separator
}
