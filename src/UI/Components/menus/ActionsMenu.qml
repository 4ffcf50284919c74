import QtQuick
import QtQuick.Controls
import Quavora.Components

// A context menu of sheet actions; OptionalMenu makes it on its first opening.
Item {
    id: area
    property SheetActionModel actions
    anchors.fill: parent

    // Built again as it opens: the entries follow the downloads, stems and queue of this moment.
    function popupAt(x, y) {
        area.actions.refresh()
        menu.popup(x, y)
    }

    PaletteMenu {
        id: menu
        objectName: "actionsMenu"
        cardWidth: 240
        Instantiator {
            model: area.actions
            delegate: MenuItem {
                id: entry
                required property int index
                required property string title
                required property bool destructive
                required property string symbol
                required property bool hasIcon
                background: MenuInk { control: entry }
                contentItem: Item {
                    implicitHeight: label.implicitHeight
                    implicitWidth: label.implicitWidth + 16 + 28
                    Label {
                        id: label
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 16
                        rightPadding: 12
                        text: entry.title
                        textFormat: Text.PlainText
                        color: entry.destructive ? Env.palette.red : Env.palette.label
                    }
                    Icon {
                        visible: entry.hasIcon
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        name: entry.symbol
                        size: 18
                        color: entry.destructive ? Env.palette.red : Env.palette.label
                    }
                }
                onTriggered: area.actions.trigger(index)
            }
            onObjectAdded: (i, o) => menu.insertItem(i, o)
            onObjectRemoved: (i, o) => menu.removeItem(o)
        }
    }
}
