import QtQuick

// An inverted capsule that changes to the next mix.
Rectangle {
    id: pill
    required property var vm
    property string text
    property string icon
    objectName: "pill"
    width: row.width + 20
    height: row.height + 12
    radius: height / 2
    color: vm.primary
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text {
            text: pill.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: pill.vm.bg
            elide: Text.ElideRight
            width: Math.min(implicitWidth, 140)
        }
        Glyph {
            vm: pill.vm
            symbol: pill.icon
            size: 11
            font.weight: Font.Black
            color: pill.vm.bg
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: pill.vm.cycle()
    }
}
