import QtQuick
import Quavora.Components
import Quavora.Library

// The A-Z bar beside a long list: touching or dragging over a letter jumps to its first row (or the
// next letter's), with a selection haptic for each new letter under the finger.
Item {
    id: bar
    required property ArtistsModel rows
    signal jump(int row)
    readonly property var pal: Env.palette
    readonly property var letters: "ABCDEFGHIJKLMNOPQRSTUVWXYZ#".split("")
    property int last: -1 // the letter under the finger, -1 while nothing touches
    objectName: "sectionIndex"
    width: 24

    function touch(y) {
        const slot = bar.rows.slotAt(y, column.height)
        if (slot < 0 || slot === bar.last)
            return
        bar.last = slot
        Haptics.selection()
        const row = bar.rows.jumpRow(slot)
        if (row >= 0)
            bar.jump(row)
    }

    Column {
        id: column
        objectName: "letters"
        width: 22
        height: bar.height * 0.62
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            model: bar.letters
            Text {
                required property string modelData
                width: column.width
                height: column.height / 27
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: Math.max(6, Math.min(11, height))
                font.weight: Font.DemiBold
                color: bar.pal.accent
            }
        }
    }
    MouseArea {
        objectName: "letterTouch"
        anchors.fill: column
        preventStealing: true
        onPressed: (mouse) => bar.touch(mouse.y)
        onPositionChanged: (mouse) => bar.touch(mouse.y)
        onReleased: bar.last = -1
        onCanceled: bar.last = -1
    }
}
