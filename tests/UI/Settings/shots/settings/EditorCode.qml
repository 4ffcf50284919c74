import QtQuick
import Quavora.Settings
import QuavoraTest

// A new Plex server with a link code on show.
ServerScreen {
    Component.onCompleted: editor.newPin()
}
