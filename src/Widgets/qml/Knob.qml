import QtQuick
import QtQuick.Shapes

// A stem's knob: a 270 degree track open at the bottom, the level's arc over it, a tick at 100 and a disc
// with a pointer and the shown percent. Angles come from the view model.
Item {
    id: knob
    required property var vm
    required property color stemColor
    required property real sweep
    required property real pointer
    required property int percent
    required property bool silent
    property real size: vm.knobSize
    readonly property real w: Math.max(0.085 * size, 3)
    readonly property color faint: Qt.rgba(vm.secondary.r, vm.secondary.g, vm.secondary.b, vm.secondary.a * 0.5)
    readonly property color tint: silent ? faint : stemColor
    width: size
    height: size

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            strokeColor: knob.vm.well
            strokeWidth: knob.w
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: knob.size / 2
                centerY: knob.size / 2
                radiusX: (knob.size - knob.w) / 2
                radiusY: (knob.size - knob.w) / 2
                startAngle: 135
                sweepAngle: 270
            }
        }
        ShapePath {
            strokeColor: knob.sweep > 0 ? knob.tint : "transparent"
            strokeWidth: knob.w
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: knob.size / 2
                centerY: knob.size / 2
                radiusX: (knob.size - knob.w) / 2
                radiusY: (knob.size - knob.w) / 2
                startAngle: 135
                sweepAngle: knob.sweep
            }
        }
    }
    // The 100 tick, just outside the ring where the arc ends at the neutral level.
    Rectangle {
        id: tick
        width: 1.5
        height: 0.9 * knob.w
        radius: width / 2
        color: Qt.rgba(knob.vm.secondary.r, knob.vm.secondary.g, knob.vm.secondary.b, knob.vm.secondary.a * 0.6)
        x: (knob.size - width) / 2
        y: knob.size / 2 - (0.5 * knob.size + 0.95 * knob.w) - height / 2
        transform: Rotation { origin.x: 0.75; origin.y: knob.size / 2 - tick.y; angle: knob.vm.tickAngle }
    }
    Rectangle {
        objectName: "disc"
        width: 0.66 * knob.size
        height: width
        radius: width / 2
        anchors.centerIn: parent
        color: knob.vm.panel
    }
    Rectangle {
        id: pointer
        objectName: "pointer"
        width: 2.5
        height: 0.12 * knob.size
        radius: 1.25
        color: knob.tint
        x: (knob.size - width) / 2
        y: knob.size / 2 - 0.23 * knob.size - height / 2
        transform: Rotation { origin.x: 1.25; origin.y: knob.size / 2 - pointer.y; angle: knob.pointer }
    }
    Glyph {
        vm: knob.vm
        visible: knob.silent
        symbol: "speaker.slash.fill"
        size: 0.2 * knob.size
        color: knob.vm.secondary
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 0.03 * knob.size
    }
    Text {
        objectName: "percent"
        visible: !knob.silent
        text: knob.percent
        textFormat: Text.PlainText
        font.pixelSize: 0.2 * knob.size
        font.weight: Font.DemiBold
        color: knob.vm.primary
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 0.03 * knob.size
    }
}
