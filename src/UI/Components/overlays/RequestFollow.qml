import QtQuick
import QtQuick.Templates as T

// Keeps a popup open exactly while its request is set. A close the listener made (a tap outside,
// Esc, a swipe, a button that closes) reports `dismissed`. A close for a cleared request finishes its
// exit before the next request opens the popup again: Qt would end a reopened popup with the late
// `closed` of the earlier exit.
QtObject {
    id: follow
    required property T.Popup popup   // any popup: the style's types derive from the templates
    property bool wanted: false
    property bool dropping: false
    signal dismissed()

    function sync() {
        if (wanted) {
            if (!dropping)
                popup.open()
        } else if (popup.visible) {
            dropping = true
            popup.close()
        }
    }
    onWantedChanged: sync()
    Component.onCompleted: sync()

    property Connections link: Connections {
        target: follow.popup
        function onClosed() {
            if (follow.dropping) {
                follow.dropping = false
                if (follow.wanted)
                    follow.popup.open()
            } else if (follow.wanted) {
                follow.dismissed()
            }
        }
    }
}
