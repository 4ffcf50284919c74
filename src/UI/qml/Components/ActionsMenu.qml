import QtQuick
import QtQuick.Controls
import Quavora

// A context menu of sheet actions, opened by a long press or a right click on `target`.
Item {
    id: area
    property SheetActionModel actions
    anchors.fill: parent

    function popupAt(x, y) { menu.popup(x, y) }

    Menu {
        id: menu
        objectName: "actionsMenu"
        Instantiator {
            model: area.actions
            delegate: MenuItem {
                required property int index
                required property string title
                required property bool destructive
                contentItem: Label {
                    text: parent.title
                    textFormat: Text.PlainText
                    color: parent.destructive ? Env.palette.red : Env.palette.label
                    leftPadding: 16
                }
                onTriggered: area.actions.trigger(index)
            }
            onObjectAdded: (i, o) => menu.insertItem(i, o)
            onObjectRemoved: (i, o) => menu.removeItem(o)
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => menu.popup(point.position.x, point.position.y)
    }
    TapHandler {
        onLongPressed: menu.popup(point.position.x, point.position.y)
    }
}
