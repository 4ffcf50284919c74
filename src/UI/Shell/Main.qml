import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quavora.Shell

// The program's window: opens at 1200 x 800 within the screen, down to phone width.
ApplicationWindow {
    id: window
    width: Math.min(1200, Screen.desktopAvailableWidth)
    height: Math.min(800, Screen.desktopAvailableHeight)
    minimumWidth: 320
    minimumHeight: 400
    visible: true
    title: "Quavora"
    color: root.pal.bg

    RootView {
        id: root
        anchors.fill: parent
    }
}
