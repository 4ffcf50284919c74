import QtQuick

// A painted soft shadow under a rounded rectangle (no blur effect draws on the software renderer):
// rings of `color` (black, or a glow's own colour) from `blur` inside the edge to `blur` outside it, so the shade fades across the edge
// as a blurred one does (rings only outside left a flat band wherever the shadow is offset), `strength`
// dark at the centre.
Item {
    id: shadow
    property real blur: 24
    property real strength: 0.35
    property real radius: 12
    property color color: "black"
    // More rings draw smoother steps; a large shadow on a light page needs them.
    property int rings: 8
    Repeater {
        model: shadow.rings
        Rectangle {
            required property int index
            readonly property real grow: Math.round(shadow.blur * (1 - 2 * (index + 0.5) / shadow.rings))
            x: -grow
            y: -grow
            width: Math.max(0, shadow.width + 2 * grow)
            height: Math.max(0, shadow.height + 2 * grow)
            radius: Math.max(0, shadow.radius + grow)
            color: shadow.color
            opacity: shadow.strength / shadow.rings * 1.6
        }
    }
}
