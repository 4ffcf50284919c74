import QtQuick

// The song's title over its artist.
Column {
    id: titles
    required property var vm
    property real size: 13
    spacing: 1
    Text {
        width: titles.width
        text: titles.vm.title
        textFormat: Text.PlainText
        font.pixelSize: titles.size
        font.weight: Font.DemiBold
        color: titles.vm.primary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        width: titles.width
        text: titles.vm.artist
        textFormat: Text.PlainText
        font.pixelSize: titles.size - 2
        color: titles.vm.secondary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
