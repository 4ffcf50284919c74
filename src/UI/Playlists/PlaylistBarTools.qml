import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Playlists

// A playlist page's bar tools: a spinner while saving, "Done" while editing, else the page's menu.
Row {
    id: tools
    property bool editing: false
    property bool saving: false
    property SheetActionModel menu: null
    signal done()
    spacing: 4
    BusyIndicator {
        objectName: "savingSpinner"
        visible: tools.saving
        running: visible
        width: visible ? 32 : 0
        height: 32
    }
    Item {
        objectName: "doneButton"
        visible: tools.editing && !tools.saving
        width: visible ? doneText.implicitWidth + 16 : 0
        height: 36
        Text {
            id: doneText
            anchors.centerIn: parent
            text: "Done"
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.Bold
            color: Material.accent
        }
        TapHandler { onTapped: tools.done() }
    }
    Item {
        id: more
        objectName: "pageMore"
        visible: !tools.editing && tools.menu !== null
        width: visible ? 36 : 0
        height: 36
        Icon {
            anchors.centerIn: parent
            name: "ellipsis"
            size: 17
            color: Material.accent
        }
        TapHandler { onTapped: moreMenu.open(0, more.height) }
        OptionalMenu {
            id: moreMenu
            items: tools.menu
        }
    }
}
