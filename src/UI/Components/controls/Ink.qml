import QtQuick
import QtQuick.Controls.Material

// A button's hover and press shade, drawn with plain items: a wash while the pointer rests on it (or it
// is marked), and on a press a wave that grows from the finger and fades as it lifts. The style's own
// ripple draws through nodes that the software scene graph places at the window's corner; this draws the
// same on every renderer. Nothing moves while nothing is pressed.
Item {
    id: ink
    required property Item control            // the button whose background this is
    property bool active: control.down || control.visualFocus || control.hovered
    property color color: control.Material.rippleColor
    property color base: "transparent"         // under the wash: a menu's highlighted entry
    property real radius: 0
    objectName: "ink"
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: ink.radius
        color: ink.base
        visible: ink.base.a > 0
    }
    Rectangle {
        objectName: "inkWash"
        anchors.fill: parent
        radius: ink.radius
        color: ink.color
        opacity: ink.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    Rectangle {
        id: wave
        objectName: "inkWave"
        // Wide enough to cover the control from wherever the press landed.
        readonly property real reach: 2 * Math.max(Math.hypot(cx, cy), Math.hypot(ink.width - cx, cy),
                                                    Math.hypot(cx, ink.height - cy),
                                                    Math.hypot(ink.width - cx, ink.height - cy))
        property real cx: ink.width / 2
        property real cy: ink.height / 2
        x: cx - width / 2
        y: cy - height / 2
        width: reach
        height: reach
        radius: reach / 2
        color: ink.color
        scale: 0
        opacity: 0
        visible: opacity > 0
    }
    readonly property bool pressed: control.pressed
    onPressedChanged: {
        if (pressed) {
            // A combo box has no press point: its wave grows from the middle.
            const p = control.pressX === undefined ? Qt.point(ink.width / 2, ink.height / 2)
                                                   : ink.mapFromItem(control, control.pressX, control.pressY)
            wave.cx = p.x
            wave.cy = p.y
            fade.stop()
            grow.restart()
        } else {
            fade.restart()
        }
    }
    NumberAnimation {
        id: grow
        target: wave
        properties: "scale"
        from: 0.1
        to: 1
        duration: 300
        easing.type: Easing.OutCubic
        onStarted: wave.opacity = 1
    }
    NumberAnimation {
        id: fade
        target: wave
        property: "opacity"
        to: 0
        duration: 333
    }
}
