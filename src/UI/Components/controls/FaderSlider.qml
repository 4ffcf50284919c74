import QtQuick
import Quavora.Components

// A horizontal fader: a drag moves the value by the finger's travel from where it was (never to the
// finger), snaps to the detent with a tick, and may show a live meter inside the track. Controlled:
// it reports moved(value) and draws what it is given back.
Item {
    id: fader
    property real value: 0
    property color fill: "white"
    property real detent: -1   // below 0: none
    property real thumb: 24
    property real meter: -1    // below 0: no meter
    signal moved(real value)

    readonly property var pal: Env.palette
    readonly property real track: width - thumb > 1 ? width - thumb : 1
    readonly property real pos: track * Math.max(0, Math.min(1, value))
    readonly property bool metered: meter >= 0
    readonly property real barH: metered ? 8 : (thumb >= 26 ? 5 : 4)

    implicitHeight: Math.max(thumb + 8, 36)
    implicitWidth: 160
    opacity: enabled ? 1 : 0.4

    RelativeFaderDrag {
        id: drag
        value: fader.value
        detent: fader.detent
        enabled: fader.enabled
        trackWidth: fader.track
        onChanged: (v) => fader.moved(v)
        onSnapped: Haptics.selection()
    }

    Rectangle {
        objectName: "track"
        x: fader.thumb / 2
        width: Math.max(0, fader.width - fader.thumb)
        height: fader.barH
        radius: height / 2
        anchors.verticalCenter: parent.verticalCenter
        color: fader.pal.fillStrong
    }
    Rectangle {
        objectName: "fill"
        x: fader.thumb / 2 - 0.01
        width: fader.pos + fader.thumb / 2 - x
        height: fader.barH
        radius: height / 2
        anchors.verticalCenter: parent.verticalCenter
        color: fader.fill
        opacity: fader.metered ? 0.32 : 1
    }
    // The meter scales with the fill: it shows the level after the fader. It glides over one tick.
    // Its glow: a soft shade of the same colour, 60 % strong, fading over 3 points round the bar.
    SoftShadow {
        objectName: "meterGlow"
        visible: meterBar.visible
        x: meterBar.x
        width: meterBar.width
        height: meterBar.height
        anchors.verticalCenter: parent.verticalCenter
        radius: meterBar.radius
        blur: 3
        rings: 6
        strength: 0.6
        color: fader.fill
    }
    Rectangle {
        id: meterBar
        objectName: "meter"
        visible: fader.metered && fader.meter > 0.01
        x: fader.thumb / 2 - 0.01
        width: Math.max(0, fader.meter) * (fader.pos + fader.thumb / 2)
        height: 8
        radius: 4
        anchors.verticalCenter: parent.verticalCenter
        color: fader.fill
        Behavior on width { NumberAnimation { duration: 33; easing.type: Easing.Linear } }
    }
    Rectangle {
        objectName: "detentMark"
        visible: fader.detent >= 0
        width: 2
        height: 10
        x: fader.thumb / 2 + fader.track * fader.detent - 1
        anchors.verticalCenter: parent.verticalCenter
        color: fader.pal.label3
    }
    // The thumb's shadow: a point below it, 25 % dark, fading over 3 points round its edge.
    SoftShadow {
        objectName: "thumbShadow"
        x: fader.pos
        y: (fader.height - fader.thumb) / 2 + 1
        width: fader.thumb
        height: fader.thumb
        radius: fader.thumb / 2
        blur: 3
        rings: 6
        strength: 0.25
    }
    Rectangle {
        objectName: "thumb"
        x: fader.pos
        width: fader.thumb
        height: fader.thumb
        radius: width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
    }

    // The whole control takes the press, at once and wherever it lands.
    MouseArea {
        id: area
        property real pressX: 0
        anchors.fill: parent
        enabled: fader.enabled
        preventStealing: true
        onPressed: (mouse) => { pressX = mouse.x; drag.move(0) }
        onPositionChanged: (mouse) => drag.move(mouse.x - pressX)
        onReleased: drag.release()
        onCanceled: drag.release()
    }
}
