import QtQuick

// The change-mix control as a small button: the value beside the sliders glyph.
Rectangle {
    id: view
    required property var vm
    objectName: "control"
    radius: height / 2
    color: vm.panel
    Row {
        anchors.centerIn: parent
        spacing: 8
        Glyph {
            vm: view.vm
            symbol: "slider.vertical.3"
            size: 20
            color: view.vm.primary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: view.vm.controlValue
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: view.vm.primary
            elide: Text.ElideRight
            width: Math.min(implicitWidth, view.width - 52)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: view.vm.cycle()
    }
}
