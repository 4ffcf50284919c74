import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components

// The sort button of a list's bar: its menu holds the choices (the current one marked with its
// direction), the two directions unless the order is random, and the stems switches.
Item {
    id: button
    required property SortState sort
    required property StemsFilter filter
    readonly property var pal: Env.palette
    readonly property alias menu: menu
    objectName: "sortMenuButton"
    implicitWidth: 44
    implicitHeight: 44

    Icon {
        anchors.centerIn: parent
        name: "arrow.up.arrow.down"
        size: 22
        color: Material.accent
    }
    TapHandler { onTapped: menu.open() }

    component Entry: MenuItem {
        id: entry
        property string label
        property string mark: ""
        property color tint: button.pal.label
        height: 44
        background: MenuInk { control: entry }
        contentItem: Item {
            implicitHeight: 44
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.right: markIcon.left
                anchors.verticalCenter: parent.verticalCenter
                text: entry.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Typography.body
                color: entry.tint
            }
            Icon {
                id: markIcon
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: entry.mark !== ""
                name: entry.mark
                size: 20
                color: entry.tint
            }
        }
    }
    component Toggle: MenuItem {
        id: toggle
        property string label
        property string symbol
        property bool on: false
        height: 48
        background: MenuInk { control: toggle }
        contentItem: Item {
            implicitHeight: 48
            Icon {
                id: glyph
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                name: toggle.symbol
                size: 20
                color: button.pal.label
            }
            Text {
                anchors.left: glyph.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: toggle.label
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: button.pal.label
            }
            // Drawn, not a Switch: the whole item takes the click.
            Rectangle {
                objectName: "switchTrack"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 26
                radius: 13
                color: toggle.on ? Material.accent : button.pal.fillStrong
                Rectangle {
                    x: toggle.on ? parent.width - width - 2 : 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    radius: 11
                    color: "white"
                }
            }
        }
    }

    Menu {
        id: menu
        objectName: "sortMenu"
        x: button.width - width
        y: button.height
        width: 260
        background: Rectangle {
            implicitWidth: 260
            radius: 12
            color: button.pal.cell
            border.color: button.pal.separator
        }

        MenuItem {
            id: sortHeader
            enabled: false
            height: 32
            background: MenuInk { control: sortHeader }
            contentItem: Text {
                leftPadding: 8
                text: "Sort By"
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
                color: button.pal.label2
            }
        }
        Instantiator {
            model: button.sort
            delegate: Entry {
                required property int index
                required property string title
                required property string symbol
                objectName: "sortOption" + index
                label: title
                mark: symbol
                onTriggered: button.sort.pick(index)
            }
            onObjectAdded: (i, o) => menu.insertItem(i + 1, o)
            onObjectRemoved: (i, o) => menu.removeItem(o)
        }
        MenuSeparator { visible: !button.sort.isRandom; height: visible ? implicitHeight : 0 }
        Entry {
            objectName: "sortUp"
            visible: !button.sort.isRandom
            height: visible ? 44 : 0
            label: button.sort.upLabel
            mark: button.sort.descending ? "" : "checkmark"
            onTriggered: button.sort.setDescending(false)
        }
        Entry {
            objectName: "sortDown"
            visible: !button.sort.isRandom
            height: visible ? 44 : 0
            label: button.sort.downLabel
            mark: button.sort.descending ? "checkmark" : ""
            onTriggered: button.sort.setDescending(true)
        }
        MenuSeparator {}
        Toggle {
            objectName: "stemsOnlySwitch"
            label: "Stems Only"
            symbol: "waveform"
            on: button.filter.stemsOnly
            onTriggered: button.filter.stemsOnly = !button.filter.stemsOnly
        }
        Toggle {
            objectName: "noStemsSwitch"
            label: "No Stems"
            symbol: "waveform.slash"
            on: button.filter.noStems
            onTriggered: button.filter.noStems = !button.filter.noStems
        }
    }
}
