import QtQuick
import QtQuick.Controls
import Quavora.Components

// A segmented picker: one segment per option, the chosen one raised.
Rectangle {
    id: seg
    property var options: []
    property int current: -1
    property int fontSize: 13
    signal chosen(int index)
    readonly property var pal: Env.palette
    implicitHeight: 32
    radius: 8
    color: pal.fill
    Rectangle {
        visible: seg.current >= 0
        x: 2 + seg.current * (seg.width - 4) / Math.max(1, seg.options.length)
        y: 2
        width: (seg.width - 4) / Math.max(1, seg.options.length)
        height: seg.height - 4
        radius: 7
        color: seg.pal.dark ? seg.pal.fillStrong : "white"
    }
    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: seg.options
            delegate: Item {
                required property int index
                required property string modelData
                objectName: "segment" + index
                width: (seg.width - 4) / Math.max(1, seg.options.length)
                height: parent.height
                Label {
                    anchors.centerIn: parent
                    text: parent.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: seg.fontSize
                    font.weight: parent.index === seg.current ? Font.DemiBold : Font.Normal
                    color: seg.pal.label
                }
                ControlTap { onTapped: seg.chosen(parent.index) }
            }
        }
    }
}
