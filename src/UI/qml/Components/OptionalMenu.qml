import QtQuick
import Quavora

// A long-press (and right-click) menu of the given actions; nothing at all without actions.
Loader {
    id: optional
    property SheetActionModel items: null
    anchors.fill: parent
    active: items !== null
    sourceComponent: ActionsMenu { actions: optional.items }
    // Opens the menu at a point of the content, as the "more" button does.
    function open(x, y) {
        if (item)
            item.popupAt(x, y)
    }
}
