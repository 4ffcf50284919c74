import QtQuick

// The song's picture (rounded by its provider), or the placeholder tile.
Item {
    id: art
    required property var vm
    property real size: 30
    width: size
    height: size
    Rectangle {
        anchors.fill: parent
        visible: art.vm.artSource === ""
        radius: 0.18 * art.size
        color: art.vm.panel
        Glyph {
            vm: art.vm
            anchors.centerIn: parent
            symbol: "music.note"
            size: 0.4 * art.size
            color: art.vm.secondary
        }
    }
    Image {
        objectName: "art"
        anchors.fill: parent
        visible: art.vm.artSource !== ""
        source: art.vm.artSource === "" ? "" : art.vm.artSource + "/" + Math.round(art.size)
        sourceSize: Qt.size(art.size * 2, art.size * 2)
        fillMode: Image.Stretch
        cache: false
    }
}
