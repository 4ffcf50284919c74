import QtQuick

// One symbol of the icon font, by its symbol name.
Text {
    required property var vm
    property string symbol
    property real size: 12
    text: vm.glyph(symbol)
    font.family: "Material Icons"
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
