import QtQuick
import QtQuick.Shapes
import Quavora.Components

// A circular download progress: a faint full track and the done part from the top, clockwise.
Item {
    id: ring
    property real progress: 0
    property real size: 16
    property var color: null               // null: the palette's colours
    readonly property real clamped: Math.max(0, Math.min(1, isNaN(progress) ? 0 : progress))
    property real shown: clamped
    readonly property real sweep: 360 * shown
    readonly property real side: size - 2
    readonly property real r: (side - 2) / 2
    width: size
    height: size
    Behavior on shown { NumberAnimation { duration: 200; easing.type: Easing.Linear } }

    Shape {
        x: 1
        y: 1
        width: ring.side
        height: ring.side
        ShapePath {
            strokeWidth: 2
            capStyle: ShapePath.FlatCap
            fillColor: "transparent"
            strokeColor: ring.color ? Qt.rgba(ring.color.r, ring.color.g, ring.color.b, 0.3) : Env.palette.fillStrong
            PathAngleArc {
                centerX: ring.side / 2; centerY: ring.side / 2
                radiusX: ring.r; radiusY: ring.r
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeWidth: 2
            capStyle: ShapePath.RoundCap
            fillColor: "transparent"
            // An empty ring draws no dot of its round ends.
            strokeColor: ring.sweep <= 0 ? "transparent" : ring.color ? ring.color : Env.palette.accent
            PathAngleArc {
                centerX: ring.side / 2; centerY: ring.side / 2
                radiusX: ring.r; radiusY: ring.r
                startAngle: -90; sweepAngle: ring.sweep
            }
        }
    }
}
