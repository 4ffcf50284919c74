import QtQuick
import Quavora.Components
import Quavora.NowPlaying

// The large cover: the biggest square that fits, on a soft shadow; full size while playing, 82 % with a
// lighter shadow while paused, moving between the two on a spring.
Item {
    id: panel
    property string thumb
    property bool playing: false
    property real inset: 12
    property bool leading: false
    property real edge: 28
    readonly property real side: Math.max(1, Math.min(area.width, area.height))
    readonly property alias cover: cover
    // The spring the cover's scale and shadow move on together.
    readonly property real springResponse: 0.45
    readonly property real springDamping: 0.62
    objectName: "artPanel"

    Item {
        id: area
        anchors.fill: parent
        anchors.leftMargin: panel.leading ? panel.edge : panel.inset
        anchors.rightMargin: panel.inset
        anchors.topMargin: 8
        anchors.bottomMargin: 8
    }
    Item {
        id: holder
        width: panel.side
        height: panel.side
        x: area.x + (panel.leading ? 0 : (area.width - width) / 2)
        y: area.y + (area.height - height) / 2
        transformOrigin: panel.leading ? Item.Left : Item.Center
        scale: panel.playing ? 1 : 0.82
        Behavior on scale { Spring { response: panel.springResponse; dampingFraction: panel.springDamping } }
        SoftShadow {
            y: 10
            width: parent.width
            height: parent.height
            radius: 12
            rings: 16
            blur: panel.playing ? 24 : 10
            strength: panel.playing ? 0.35 : 0.15
            Behavior on blur { Spring { response: panel.springResponse; dampingFraction: panel.springDamping; epsilon: 0.05 } }
            Behavior on strength { Spring { response: panel.springResponse; dampingFraction: panel.springDamping } }
        }
        Artwork {
            id: cover
            objectName: "artCover"
            thumb: panel.thumb
            size: panel.side
            corner: 12
            placeholder: "music.note"
        }
    }
}
