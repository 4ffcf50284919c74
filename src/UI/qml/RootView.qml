import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    width: 430
    height: 932
    visible: true
    title: "Quavora"

    Label {
        anchors.centerIn: parent
        text: "Quavora"
        font.pixelSize: 28
    }
}
