import QtQuick
import Quavora.Components

// A long-press (and right-click) menu of the given actions; nothing opens without actions.
// The menu is made on its first opening, by address: rows and the window's first frame do not build
// menus that nobody opens.
Item {
    id: optional
    property SheetActionModel items: null
    anchors.fill: parent

    // Opens the menu at a point of the content, as the "more" button does.
    function open(x, y) {
        if (!items)
            return
        if (!menu.item)
            menu.setSource("ActionsMenu.qml", { actions: items })
        if (menu.item)
            menu.item.popupAt(x, y)
    }
    onItemsChanged: if (menu.item) menu.item.actions = items

    Loader {
        id: menu
        anchors.fill: parent
    }
    TapHandler {
        enabled: optional.items !== null
        acceptedButtons: Buttons.Right
        onTapped: (point) => optional.open(point.position.x, point.position.y)
    }
    TapHandler {
        enabled: optional.items !== null
        onLongPressed: optional.open(point.position.x, point.position.y)
    }
}
