import QtQuick
import Quavora.Components

// A small box toggle ("M", "S"): black text on its colour when on, secondary text on fill when off.
// It only reports the tap; the owner passes the state back.
Rectangle {
    id: box
    property string text
    property bool on: false
    property color onColor: "red"
    property bool big: false
    signal tapped()
    readonly property var pal: Env.palette

    implicitWidth: big ? 34 : 30
    implicitHeight: big ? 28 : 26
    radius: 7
    color: on ? onColor : pal.fill

    Text {
        anchors.centerIn: parent
        text: box.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Bold
        color: box.on ? "black" : box.pal.label2
    }
    ControlTap { onTapped: box.tapped() }
}
