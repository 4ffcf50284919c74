import QtQuick
import Quavora.Components

// Three bars that mark the playing item: moving with the shared clock while `playing`, else a still
// rising staircase. A hidden or paused bar holds no clock.
Item {
    id: bars
    property bool playing: false
    property var color: null               // null: the palette's accent
    readonly property color ink: color ? color : Env.palette.accent
    readonly property bool moving: playing && visible
    readonly property real w: width / 4.5
    implicitWidth: 16
    implicitHeight: 16
    width: implicitWidth
    height: implicitHeight

    onMovingChanged: BarsClock.hold(bars, moving)
    Component.onCompleted: BarsClock.hold(bars, moving)
    Component.onDestruction: BarsClock.hold(bars, false)

    Repeater {
        model: 3
        Rectangle {
            required property int index
            objectName: "bar" + index
            x: 0.3 * bars.w + 1.6 * index * bars.w
            width: bars.w
            readonly property real level: bars.playing ? BarsClock.level(index, BarsClock.phase, true)
                                                       : BarsClock.level(index, 0, false)
            height: bars.height * level
            y: bars.height - bars.height * level
            radius: bars.w / 3
            color: bars.ink
        }
    }
}
