import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components

// The action sheet: its title, one button per entry (titles only), then Cancel. Dismissing it any
// way runs nothing.
Drawer {
    id: sheet
    required property Overlays overlays
    readonly property var pal: Env.palette
    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.accent: pal.accent
    readonly property bool wanted: overlays.actions.active
    RequestFollow { popup: sheet; wanted: sheet.wanted; onDismissed: sheet.overlays.dismissActions() }
    objectName: "actionSheet"
    parent: Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? Math.min(parent.width, 520) : 0
    x: parent ? (parent.width - width) / 2 : 0
    height: Math.min(column.implicitHeight + 16, parent ? parent.height * 0.9 : 400)
    interactive: wanted   // a closed sheet takes no presses from the overlay
    dragMargin: 0         // and never opens by a swipe from the edge
    focus: true           // Escape reaches it
    // A bottom drawer dims only its own width: the shade reaches out over the whole window.
    property Item shade: null
    Overlay.modal: Item {
        Rectangle {
            objectName: "sheetDim"
            x: -parent.x
            y: -parent.y
            width: parent.parent ? parent.parent.width : 0
            height: parent.parent ? parent.parent.height : 0
            color: Qt.rgba(0, 0, 0, 0.45)
            Component.onCompleted: sheet.shade = this
            // Beside a sheet narrower than the window the drawer sees no press outside it: the shade clears it.
            TapHandler { onTapped: sheet.close() }
        }
    }
    background: Rectangle { color: sheet.pal.cell; radius: 14 }

    PressSink {}
    Column {
        id: column
        width: parent.width
        topPadding: 8
        Label {
            objectName: "sheetTitle"
            visible: text !== "" // a sheet without a title starts with its first button
            width: parent.width
            padding: 14
            text: sheet.overlays.actions.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: Typography.caption + 1
            font.weight: Font.DemiBold
            color: sheet.pal.label2
        }
        Repeater {
            model: sheet.overlays.actionItems
            delegate: SheetButton {
                required property int index
                required property string title
                required property bool destructive
                objectName: "sheetAction" + index
                width: column.width
                label: title
                // Untitled, nothing stands above the first entry for a line to part it from.
                line: index > 0 || sheet.overlays.actions.title !== ""
                color: destructive ? sheet.pal.red : sheet.Material.accent
                onTapped: sheet.overlays.chooseAction(index)
            }
        }
        SheetButton {
            objectName: "sheetCancel"
            width: column.width
            label: "Cancel"
            bold: true
            color: sheet.Material.accent
            onTapped: sheet.close()
        }
    }
}
