import QtQuick
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The mixer panel over the fake player: stems (one muted, one soloed) with meters, or the original file.
Rectangle {
    id: page
    property string source: "Stems"
    property var stems: ["vocals", "drums", "bass", "guitar", "piano", "other"]
    property string muted: "drums"
    property string solo: "bass"
    property var levels: [0.5, 0.3, 0.12, 0.04, 0.2, 0.02]
    property bool roomy: false
    property bool saved: false
    color: Env.palette.bg
    Component.onCompleted: {
        Fixture.setSong(source, stems, muted, solo, levels)
        Fixture.setPlaying(true)
    }
    MixerPanel {
        anchors.fill: parent
        anchors.topMargin: 12
        roomy: page.roomy
    }
}
