import QtQuick
import QtQuick.Controls.Material

// A slider's handle as the style draws it (an accent dot that grows while held), with its hover and
// press ring drawn as a plain item: the style's ring draws at the window's corner on the software scene
// graph.
Item {
    id: knob
    required property Item control             // the slider
    readonly property bool active: control.pressed || control.visualFocus || (control.enabled && control.hovered)
    objectName: "sliderKnob"
    implicitWidth: 13
    implicitHeight: 13
    x: control.leftPadding + (control.horizontal ? control.visualPosition * (control.availableWidth - width)
                                                 : (control.availableWidth - width) / 2)
    y: control.topPadding + (control.horizontal ? (control.availableHeight - height) / 2
                                                : control.visualPosition * (control.availableHeight - height))

    Rectangle {
        objectName: "inkWash"
        anchors.centerIn: parent
        width: 22
        height: 22
        radius: 11
        color: knob.control.Material.highlightedRippleColor
        opacity: knob.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    Rectangle {
        width: parent.width
        height: parent.height
        radius: width / 2
        scale: knob.control.pressed ? 1.5 : 1
        color: knob.control.enabled ? knob.control.Material.accentColor : knob.control.Material.sliderDisabledColor
        Behavior on scale { NumberAnimation { duration: 250 } }
    }
}
