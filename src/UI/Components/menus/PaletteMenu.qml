import QtQuick
import QtQuick.Controls
import Quavora.Components

// A menu on the palette's card, kept inside the window: one taller than the window scrolls instead of
// leaving it.
Menu {
    id: menu
    property real cardWidth: 220
    readonly property real room: parent && parent.Window.window ? parent.Window.height - 2 * margins : implicitHeight
    margins: 8
    height: Math.min(implicitHeight, room)
    background: MenuCard { implicitWidth: menu.cardWidth }
    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: contentHeight + menu.topPadding + menu.bottomPadding > menu.room
        clip: true
        currentIndex: menu.currentIndex
        ScrollIndicator.vertical: ScrollIndicator {}
    }
}
