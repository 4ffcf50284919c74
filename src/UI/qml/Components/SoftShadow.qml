import QtQuick

// A painted soft shadow under a rounded rectangle (no blur effect draws on the software renderer):
// rings of fading black, `blur` wide, `strength` dark at the centre.
Item {
    id: shadow
    property real blur: 24
    property real strength: 0.35
    property real radius: 12
    readonly property int rings: 8
    Repeater {
        model: shadow.rings
        Rectangle {
            required property int index
            readonly property real grow: shadow.blur * (1 - index / shadow.rings) * 0.6
            x: -grow
            y: -grow
            width: shadow.width + 2 * grow
            height: shadow.height + 2 * grow
            radius: shadow.radius + grow
            color: "black"
            opacity: shadow.strength / shadow.rings * 1.6
        }
    }
}
