import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Equaliser

// The ten graphic bands side by side: each its gain, a vertical slider and its caption. The model is
// the equaliser screen's (one row per band); a change to a slider sets that band in 0.1 dB steps.
Row {
    id: bands
    required property EqScreenModel eq
    property real spacing2: 4
    readonly property var pal: Env.palette
    readonly property real columnWidth: width / 10

    Repeater {
        model: bands.eq
        delegate: Column {
            id: column
            required property int index
            required property double value
            required property string text
            required property bool accent
            required property string caption
            objectName: "band" + index
            width: bands.columnWidth
            height: bands.height
            spacing: bands.spacing2
            Label {
                id: readout
                anchors.horizontalCenter: parent.horizontalCenter
                text: column.text
                font.family: Typography.digits
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: column.accent ? bands.pal.accent : bands.pal.label2
            }
            VerticalBandSlider {
                objectName: "slider" + column.index
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: Math.max(0, column.height - readout.height - caption.height - 2 * column.spacing)
                value: column.value
                accent: bands.pal.accent
                track: bands.pal.fillStrong
                tick: bands.pal.label3
                onMoved: (v) => bands.eq.setBand(column.index, v)
                onTicked: Haptics.selection()
            }
            Label {
                id: caption
                anchors.horizontalCenter: parent.horizontalCenter
                text: column.caption
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: bands.pal.label2
            }
        }
    }
}
