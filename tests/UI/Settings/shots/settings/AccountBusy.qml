import QtQuick
import Quavora.Settings
import QuavoraTest

// The account page while a browser sign-in waits for the listener.
ServersScreen {
    Component.onCompleted: servers.signIn()
}
