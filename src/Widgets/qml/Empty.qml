import QtQuick

// Nothing playing, or a song without stems.
Item {
    id: empty
    required property var vm
    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 6
        Glyph {
            vm: empty.vm
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: empty.vm.emptyIcon
            size: 22
            color: empty.vm.secondary
        }
        Text {
            objectName: "emptyTitle"
            width: parent.width
            text: empty.vm.emptyTitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: empty.vm.primary
        }
        Text {
            width: parent.width
            text: empty.vm.emptyMessage
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: empty.vm.secondary
        }
    }
}
