import QtQuick
import Quavora.Components

// The four-bar stem logo: vocals, drums, bass and other, standing on one baseline.
Row {
    id: mark
    property real factor: 1
    property var colors: ["#8E8E93", "#8E8E93", "#8E8E93", "#8E8E93"]
    readonly property var heights: [18, 26, 14, 22]
    spacing: 3 * factor
    height: 26 * factor
    Repeater {
        model: 4
        Rectangle {
            required property int index
            anchors.bottom: parent.bottom
            width: 5 * mark.factor
            height: mark.heights[index] * mark.factor
            radius: width / 2
            color: mark.colors[index]
        }
    }
}
