import QtQuick
import QtQuick.Window
import Quavora.Car

// The car display window: opening it connects the car, closing it disconnects.
Window {
    id: window
    property QtObject controller: null
    width: 800
    height: 480
    minimumWidth: 480
    minimumHeight: 320
    title: "Quavora Car Display"
    color: "#000000"
    CarView {
        anchors.fill: parent
        controller: window.controller
    }
}
