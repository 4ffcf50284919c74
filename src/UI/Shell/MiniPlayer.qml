import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quavora.Components
import Quavora.NowPlaying
import Quavora.Shell

// The mini player card over the page's bottom while something is current and the window is not split
// (pages keep `room` free for it): art, title and artist, play/pause and forward (a hold skips the
// album), and a progress line read every 0.5 s only while play is wanted and redrawn when it grows a
// point. A tap or an upward swipe past 30 pt opens the now-playing screen.
Item {
    id: mini
    property PlayerPort player: App.player
    readonly property Ui ui: Env.ui
    readonly property var pal: Env.palette
    readonly property bool wanted: ui !== null && !ui.split && player.hasCurrent
    readonly property real room: wanted ? 66 : 0
    property real progress: 0
    objectName: "miniPlayer"
    anchors.bottom: parent ? parent.bottom : undefined
    height: 66
    visible: wanted || slide.running

    function readProgress() { progress = NowPlayingRules.fraction(player.positionMs(), player.durationMs) }
    Timer {
        objectName: "miniProgressTimer"
        interval: 500
        repeat: true
        triggeredOnStart: true
        running: mini.wanted && mini.player.playWhenReady
        onTriggered: mini.readProgress()
    }
    // As the now-playing bar: a pause or a return to the card reads once more.
    Connections {
        target: mini.player
        function onCurrentChanged() { mini.readProgress() }
        function onDurationMsChanged() { mini.readProgress() }
        function onPlayWhenReadyChanged() { mini.readProgress() }
    }
    onWantedChanged: if (wanted) readProgress()

    Item {
        id: card
        objectName: "miniCard"
        x: 8
        width: mini.width - 16
        height: 60
        y: mini.wanted ? 0 : mini.height
        opacity: mini.wanted ? 1 : 0
        // In from and out to the bottom edge with a fade, on a spring without a bounce.
        Behavior on y { Spring { id: slide; response: 0.35; dampingFraction: 1; epsilon: 0.25 } }
        Behavior on opacity { Spring { response: 0.35; dampingFraction: 1 } }

        SoftShadow {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: 14
            blur: 12
            strength: mini.pal.dark ? 0.5 : 0.12
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: mini.pal.cell
            border.width: 1 / Screen.devicePixelRatio
            border.color: mini.pal.separator
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: mini.pal.fill
                opacity: mini.pal.dark ? 0.5 : 0
            }
        }

        Artwork {
            id: art
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            thumb: mini.player.currentThumb
            size: 44
            corner: 8
        }
        Column {
            anchors.left: art.right
            anchors.leftMargin: 12
            anchors.right: transport.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Label {
                objectName: "miniTitle"
                width: parent.width
                text: mini.player.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Typography.subheadline
                font.weight: Font.DemiBold
                color: mini.pal.label
            }
            Label {
                width: parent.width
                text: mini.player.artist
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: mini.pal.label2
            }
        }
        // Taps and swipes on the card; the buttons take their own. A long press or a right click
        // offers the playing song's actions.
        TapHandler { onTapped: if (mini.ui) mini.ui.openNowPlaying() }
        Menus { id: menus; ui: mini.ui }
        OptionalMenu {
            objectName: "miniMenu"
            Component.onCompleted: items = menus.current()
        }
        DragHandler {
            objectName: "miniSwipe"
            target: null
            dragThreshold: 20
            onActiveChanged: if (!active && NowPlayingRules.miniSwipeOpens(translation.y) && mini.ui) mini.ui.openNowPlaying()
        }
        Row {
            id: transport
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            HoldButton {
                objectName: "miniPlayPause"
                width: 44
                height: 44
                onTapped: mini.player.playWhenReady ? mini.player.pause() : mini.player.play()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    visible: running
                    running: mini.player.buffering && mini.player.playWhenReady
                }
                FadeIcon {
                    anchors.centerIn: parent
                    visible: !(mini.player.buffering && mini.player.playWhenReady)
                    name: mini.player.playWhenReady ? "pause.fill" : "play.fill"
                    size: 22
                    color: mini.pal.label
                }
            }
            HoldButton {
                objectName: "miniForward"
                hasHold: true
                width: 44
                height: 44
                onTapped: mini.player.next()
                onHeld: mini.player.nextAlbum()
                Icon {
                    anchors.centerIn: parent
                    name: "forward.fill"
                    size: 20
                    color: mini.pal.label
                }
            }
        }
        Rectangle {
            objectName: "miniProgress"
            x: 14
            anchors.bottom: parent.bottom
            height: 2
            // Whole points: a tick that moves it by less draws no frame.
            width: Math.round((parent.width - 28) * mini.progress)
            color: mini.pal.accent
        }
    }
}
