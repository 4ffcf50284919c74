import QtQuick
import Quavora.Components
import Quavora.NowPlaying

// The waveform scrubber and volume control: sideways scrubs (one seek on release), up and down sets the
// master level, a tap seeks; the times below, and the badge or the level in the middle.
Item {
    id: bar
    property color played: Env.palette.label
    property color unplayed: Env.palette.label3
    property string centerLabel: ""
    readonly property var player: App.player
    readonly property bool volumeAxis: drag.axis === AxisLockDrag.Vertical
    readonly property alias gesture: drag
    // The player's position, read on the tick; while scrubbing, the finger's.
    property real position: 0
    readonly property real shown: drag.scrubbing ? Math.floor(player.durationMs * drag.scrub) : position
    objectName: "progressVolumeBar"
    implicitHeight: 56 + 12 + 18

    function readPosition() { position = player.positionMs() }

    Timer {
        objectName: "positionTick"
        interval: 250
        repeat: true
        triggeredOnStart: true
        running: bar.player.playWhenReady && !drag.scrubbing && bar.visible
        onTriggered: bar.readPosition()
    }
    // The tick runs only while playing and shown: a pause, or a showing after a pause elsewhere (a
    // station played meanwhile), reads the position once more so it never shows a stale one.
    Connections {
        target: bar.player
        function onCurrentChanged() { bar.readPosition() }
        function onDurationMsChanged() { bar.readPosition() }
        function onPlayWhenReadyChanged() { bar.readPosition() }
    }
    onVisibleChanged: if (visible) readPosition()
    Component.onCompleted: readPosition()

    AxisLockDrag {
        id: drag
        barWidth: wave.width
        durationMs: bar.player.durationMs
        onHaptic: Haptics.light()
        onSetMaster: level => bar.player.setMaster(level)
        onSeek: ms => {
            bar.player.seek(ms)
            bar.readPosition()
        }
    }

    WaveformItem {
        id: wave
        objectName: "waveform"
        width: parent.width
        height: 56
        values: bar.player.bars
        volume: NowPlayingRules.volumeScale(bar.player.master)
        fraction: NowPlayingRules.fraction(bar.shown, bar.player.durationMs)
        played: bar.played
        unplayed: bar.unplayed
        guide: Env.palette.label2
        guides: bar.volumeAxis
        Behavior on volume { NumberAnimation { duration: 90; easing.type: Easing.OutQuad } }
        MouseArea {
            objectName: "waveArea"
            property point start
            anchors.fill: parent
            preventStealing: true
            onPressed: mouse => start = Qt.point(mouse.x, mouse.y)
            onPositionChanged: mouse => drag.change(mouse.x - start.x, mouse.y - start.y, mouse.x, bar.player.master)
            onReleased: mouse => drag.end(mouse.x)
            onCanceled: drag.cancel()
        }
    }

    Item {
        y: wave.height + 12
        width: parent.width
        height: 18
        Text {
            objectName: "elapsed"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: NowPlayingRules.elapsed(bar.shown)
            font.family: Typography.digits
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption
            font.weight: Font.Medium
            color: Env.palette.label2
        }
        Text {
            objectName: "remaining"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: NowPlayingRules.remaining(bar.shown, bar.player.durationMs)
            font.family: Typography.digits
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption
            font.weight: Font.Medium
            color: Env.palette.label2
        }
        Row {
            objectName: "levelReadout"
            anchors.centerIn: parent
            spacing: 4
            visible: bar.volumeAxis
            Icon {
                objectName: "levelSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: NowPlayingRules.levelSymbol(bar.player.master)
                size: 11
                color: Env.palette.label2
            }
            Text {
                objectName: "levelText"
                anchors.verticalCenter: parent.verticalCenter
                text: NowPlayingRules.percent(bar.player.master)
                font.family: Typography.digits
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
                color: Env.palette.label2
            }
        }
        Text {
            objectName: "badge"
            anchors.centerIn: parent
            visible: !bar.volumeAxis && bar.centerLabel.length > 0
            text: bar.centerLabel
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.bold: true
            color: Env.palette.label2
        }
    }
}
