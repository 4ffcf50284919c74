import QtQuick
import Quavora.Components
import Quavora.NowPlaying

// One stem's line of the mixer, from a row of the mixer's model; every control calls the player
// through the mixer.
FaderRow {
    id: stem
    required property int index
    required property string name
    required property string stemLabel
    required property color stemColor
    required property int stemPercent
    required property real level
    required property bool muted
    required property bool solo
    required property bool enabled
    required property real meter
    property MixerModel mixer
    property bool roomy: false
    readonly property color tint: muted ? pal.label3 : stemColor

    objectName: "stem" + index
    label: stemLabel
    percent: stemPercent
    dot: tint
    dim: muted
    stacked: roomy

    fader: Component {
        FaderSlider {
            objectName: "fader"
            value: stem.level
            fill: stem.tint
            detent: 0.8
            enabled: stem.enabled
            thumb: stem.roomy ? 26 : 24
            meter: stem.enabled ? stem.meter : -1
            onMoved: (v) => stem.mixer.setLevel(stem.index, v)
        }
    }
    trailing: stem.enabled ? boxes : null
    Component {
        id: boxes
        Row {
            spacing: 8
            ToggleBox {
                objectName: "mute"
                text: "M"
                on: stem.muted
                onColor: stem.pal.red
                big: stem.roomy
                onTapped: stem.mixer.toggleMute(stem.index)
            }
            ToggleBox {
                objectName: "solo"
                text: "S"
                on: stem.solo
                onColor: "#FFCC00"
                big: stem.roomy
                onTapped: stem.mixer.toggleSolo(stem.index)
            }
        }
    }
}
