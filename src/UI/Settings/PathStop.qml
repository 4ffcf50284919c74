import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// One stop of the set-up path: a rail through a dot (filled when ready, hollow when not), the title
// and the detail; opens its route.
Item {
    id: stop
    property string title: ""
    property string detail: ""
    property color tint: "#8E8E93"
    property bool on: false
    property bool first: false
    property bool last: false
    property var route: undefined
    readonly property var pal: Env.palette
    width: parent ? parent.width : 0
    height: Math.max(64, text.implicitHeight + 16)

    Item {
        id: rail
        x: 16
        width: 30
        height: parent.height
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 2
            height: parent.height / 2
            color: stop.first ? "transparent" : stop.pal.separator
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2
            width: 2
            height: parent.height / 2
            color: stop.last ? "transparent" : stop.pal.separator
        }
        Rectangle {
            objectName: "dot"
            anchors.centerIn: parent
            width: 13
            height: 13
            radius: 6.5
            color: stop.on ? stop.tint : stop.pal.cell
            border.width: stop.on ? 0 : 2
            border.color: stop.pal.label3
        }
    }
    Column {
        id: text
        anchors.left: rail.right
        anchors.leftMargin: 14
        anchors.right: chevron.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Label {
            width: parent.width
            text: stop.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: stop.pal.label
            elide: Text.ElideRight
        }
        Label {
            width: parent.width
            text: stop.detail
            textFormat: Text.PlainText
            font.pixelSize: Typography.subheadline
            color: stop.on ? stop.pal.label2 : stop.pal.label3
            elide: Text.ElideRight
        }
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        size: 20
        color: stop.pal.label3
    }
    TapHandler {
        onTapped: if (stop.route !== undefined) stop.Env.ui.push(stop.route)
    }
}
