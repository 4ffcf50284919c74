import QtQuick
import Quavora.Components

// A button with a tap and an optional hold: held 0.5 s within 10 pt it runs the hold once (with a
// medium haptic) and the release runs nothing; otherwise the release inside runs the tap.
Item {
    id: button
    property bool hasHold: false
    default property alias content: fade.data
    readonly property bool pressed: tracker.pressed
    signal tapped()
    signal held()

    HoldTracker {
        id: tracker
        canHold: button.hasHold
        onTapped: button.tapped()
        onHeld: {
            Haptics.medium()
            button.held()
        }
    }
    PressFade {
        id: fade
        anchors.fill: parent
        pressed: tracker.pressed
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => tracker.press(mouse.x, mouse.y)
        onPositionChanged: mouse => tracker.move(mouse.x, mouse.y)
        onReleased: mouse => tracker.release(mouse.x >= 0 && mouse.y >= 0 && mouse.x <= width && mouse.y <= height)
        onCanceled: tracker.cancel()
    }
}
