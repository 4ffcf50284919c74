import QtQuick
import QtQuick.Window
import Quavora.Components

// A tall navigation row of the start page: symbol, title and chevron, the whole row one button; a
// hairline below it unless it is the last of its section.
Item {
    id: row
    property string icon
    property string title
    property bool last: false
    signal tapped()
    readonly property var pal: Env.palette
    implicitHeight: 52
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        color: row.pal.label
        opacity: tap.pressed ? 0.08 : 0
    }
    Icon {
        id: symbol
        x: 20
        width: 26
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        name: row.icon
        size: 22
        color: row.pal.accent
    }
    Text {
        objectName: "libraryRowTitle"
        anchors.left: symbol.right
        anchors.leftMargin: 14
        anchors.right: chevron.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Typography.title3
        color: row.pal.label
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        size: 14
        font.weight: Font.DemiBold
        color: row.pal.label3
    }
    Rectangle {
        objectName: "separator"
        visible: !row.last
        x: 60
        width: parent.width - x
        anchors.bottom: parent.bottom
        height: 1 / Screen.devicePixelRatio
        color: row.pal.separator
    }
    TapHandler {
        id: tap
        onTapped: row.tapped()
    }
}
