import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// One reorderable list of the library layout page: a handle on every row, a switch on the section rows.
ReorderableList {
    id: list
    required property var rows
    required property int kind
    required property LibraryLayoutModel layout
    property bool switches: false
    readonly property var pal: Env.palette
    width: parent ? parent.width : 0
    height: count * 48
    interactive: false // the page scrolls; the list only reorders
    model: rows
    onMoveRequested: (source, destination) => layout.move(kind, source, destination)
    delegate: Item {
        id: row
        required property int index
        required property string name
        required property bool shown
        readonly property bool lifted: list.dragFrom === index
        objectName: "layout-" + name
        width: ListView.view.width
        height: 48
        z: lifted ? 5 : 0
        transform: Translate { y: row.lifted ? list.dragDy : 0 }
        Rectangle {
            anchors.fill: parent
            color: list.pal.cell
            opacity: row.lifted ? 0.95 : 0
        }
        Rectangle {
            visible: row.index < list.count - 1
            anchors.bottom: parent.bottom
            x: 16
            width: parent.width - 16
            height: 1
            color: list.pal.separator
        }
        Label {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: toggle.visible ? toggle.left : handle.left
            anchors.verticalCenter: parent.verticalCenter
            text: row.name
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: list.pal.label
            elide: Text.ElideRight
        }
        GreenSwitch {
            id: toggle
            objectName: "switch"
            visible: list.switches
            anchors.right: handle.left
            anchors.verticalCenter: parent.verticalCenter
            checked: row.shown
            tappable: false
            Accessible.name: row.name
            TapHandler { onTapped: list.layout.toggle(row.index) }
        }
        Item {
            id: handle
            objectName: "handle"
            anchors.right: parent.right
            width: 44
            height: parent.height
            Icon {
                anchors.centerIn: parent
                name: "line.3.horizontal"
                size: 22
                color: list.pal.label3
            }
            DragHandler {
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                dragThreshold: 4
                grabPermissions: PointerHandler.CanTakeOverFromAnything
                onActiveChanged: {
                    if (active) {
                        list.beginDrag(row.index)
                        Haptics.selection()
                    } else {
                        list.endDrag()
                    }
                }
                onTranslationChanged: if (active) list.dragBy(row.y, row.height, translation.y)
            }
        }
    }
}
