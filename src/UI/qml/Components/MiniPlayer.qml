import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora

// The floating mini player (its own issue fills the card): over the page's bottom while something is
// current and the window is not split; pages keep `room` free for it.
Item {
    id: mini
    readonly property Ui ui: Env.ui
    readonly property var pal: Env.palette
    readonly property bool wanted: ui !== null && !ui.split && App.player.hasCurrent
    readonly property real room: wanted ? 66 : 0
    objectName: "miniPlayer"
    anchors.bottom: parent.bottom
    height: 66
    clip: true
    visible: wanted || slide.running

    Rectangle {
        id: card
        objectName: "miniCard"
        x: 8
        width: mini.width - 16
        height: 56
        radius: 12
        color: mini.pal.fillStrong
        y: mini.wanted ? 4 : mini.height
        opacity: mini.wanted ? 1 : 0
        Behavior on y { NumberAnimation { id: slide; duration: 350; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }

        Icon {
            id: note
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "music.note"
            color: mini.Material.accent
        }
        Label {
            anchors.left: note.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: App.player.currentKey
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: mini.pal.label
            font.pixelSize: Typography.subheadline
        }
        TapHandler { onTapped: mini.ui.openNowPlaying() }
    }
}
