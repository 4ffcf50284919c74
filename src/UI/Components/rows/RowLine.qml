import QtQuick
import QtQuick.Window

// A list row's hairline separator along its bottom edge: from `inset` after the row's left edge to its
// right edge, or `overhang` past it when the row sits inside its list's trailing padding.
Rectangle {
    property real inset: 0
    property real overhang: 0
    anchors.bottom: parent.bottom
    x: inset
    width: parent.width - inset + overhang
    height: 1 / Screen.devicePixelRatio
}
