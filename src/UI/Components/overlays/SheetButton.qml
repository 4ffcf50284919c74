import QtQuick
import QtQuick.Controls
import Quavora.Components

// A full-width button of a sheet: plain text, a hairline above (none on a sheet's first row).
Item {
    id: button
    property string label
    property color color
    property bool bold: false
    property bool line: true
    signal tapped()
    implicitHeight: 52
    Rectangle {
        objectName: "sheetLine"
        visible: button.line
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Env.palette.separator
    }
    Label {
        anchors.centerIn: parent
        width: parent.width - 32
        text: button.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        font.pixelSize: Typography.body
        font.weight: button.bold ? Font.DemiBold : Font.Normal
        color: button.color
    }
    // Its own press: nothing beneath the overlay acts on it.
    ControlTap { onTapped: button.tapped() }
}
