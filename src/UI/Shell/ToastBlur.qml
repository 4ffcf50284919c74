import QtQuick
import Qt5Compat.GraphicalEffects

// The toast's material: the part of `backdrop` under the card, blurred and clipped to its corners.
Item {
    id: blur
    property Item backdrop: null
    // The card's unscaled top left corner in the window.
    property point origin: Qt.point(0, 0)
    ShaderEffectSource {
        id: beneath
        anchors.fill: parent
        visible: false
        sourceItem: blur.backdrop
        sourceRect: blur.backdrop ? blur.backdrop.mapFromItem(null, blur.origin.x, blur.origin.y, blur.width, blur.height)
                                  : Qt.rect(0, 0, 0, 0)
    }
    FastBlur {
        id: blurred
        anchors.fill: parent
        visible: false
        source: beneath
        radius: 48
    }
    OpacityMask {
        anchors.fill: parent
        source: blurred
        maskSource: Rectangle {
            width: blur.width
            height: blur.height
            radius: 16
            visible: false
        }
    }
}
