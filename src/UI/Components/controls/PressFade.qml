import QtQuick

// A pressed button's look: its content dims to 60 % and shrinks to 90 %, quickly on press and with a
// spring on release.
Item {
    id: fade
    property bool pressed: false
    states: State {
        name: "down"
        when: fade.pressed
        PropertyChanges { fade.opacity: 0.6; fade.scale: 0.9 }
    }
    transitions: [
        Transition {
            to: "down"
            NumberAnimation { properties: "opacity,scale"; duration: 100; easing.type: Easing.OutQuad }
        },
        Transition {
            from: "down"
            SpringAnimation { properties: "opacity,scale"; spring: 6; damping: 0.35; epsilon: 0.005 }
        }
    ]
}
