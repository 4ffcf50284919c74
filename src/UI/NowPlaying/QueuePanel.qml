import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.NowPlaying

// "Playing Next": the songs after the current one, the shuffle and repeat toggles, "Clear", reordering
// by the handle, Play Next and Remove from a row's menu, and a tap plays a row. A row acts on its own
// song whenever its command runs. Dragging the header down past 50 pt calls `closeRequested`.
Item {
    id: panel
    property bool title: true
    property PlayerPort player: App.player
    readonly property QueueModel queue: qm
    readonly property var pal: Env.palette
    signal closeRequested()
    objectName: "queuePanel"

    QueueModel { id: qm; player: panel.player }

    Item {
        id: header
        objectName: "queueHeader"
        width: parent.width
        height: Math.max(30, heading.implicitHeight) + 12
        Column {
            id: heading
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Label {
                visible: panel.title
                text: "Playing Next"
                font.pixelSize: Typography.body
                font.weight: Font.DemiBold
                color: panel.pal.label
            }
            Label {
                objectName: "queueCount"
                text: qm.countText
                textFormat: Text.PlainText
                font.pixelSize: panel.title ? 13 : Typography.subheadline
                color: panel.pal.label2
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            QueueToggle {
                symbol: "shuffle"
                on: qm.shuffleOn
                onClicked: qm.toggleShuffle()
            }
            QueueToggle {
                objectName: "repeatToggle"
                symbol: qm.repeatSymbol
                on: qm.repeatOn
                onClicked: qm.cycleRepeat()
            }
            Label {
                objectName: "queueClear"
                visible: qm.count > 0
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 6
                text: "Clear"
                font.pixelSize: Typography.body
                color: panel.pal.label2
                TapHandler { onTapped: qm.clear() }
            }
        }
        DragHandler {
            objectName: "queueHeaderDrag"
            target: null
            dragThreshold: 20
            onActiveChanged: if (!active && NowPlayingRules.queueHeaderCloses(translation.y)) panel.closeRequested()
        }
    }

    ReorderableList {
        id: list
        objectName: "queueList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: qm
        onMoveRequested: (source, destination) => qm.reorder(source, destination)
        delegate: Item {
            id: row
            required property int index
            required property var uid
            required property string title
            required property string artist
            required property string thumb
            readonly property bool lifted: list.dragFrom === index
            objectName: "queueRow" + index
            width: ListView.view.width
            height: 60
            z: lifted ? 5 : 0
            transform: Translate { y: row.lifted ? list.dragDy : 0 }
            Rectangle {
                anchors.fill: parent
                visible: row.lifted
                color: panel.pal.cell
                opacity: 0.95
            }
            Artwork {
                id: art
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                thumb: row.thumb
                size: 44
                corner: 5
            }
            RowLines {
                anchors.left: art.right
                anchors.leftMargin: 12
                anchors.right: handle.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                title: row.title
                subtitle: row.artist
            }
            TapHandler {
                onTapped: qm.play(row.uid)
                onLongPressed: rowMenu.openFor(row.uid, row, point.position)
            }
            TapHandler {
                acceptedButtons: Buttons.Right
                onTapped: rowMenu.openFor(row.uid, row, point.position)
            }
            Item {
                id: handle
                objectName: "queueHandle" + row.index
                anchors.right: parent.right
                anchors.rightMargin: 16
                width: 44
                height: parent.height
                Icon {
                    anchors.centerIn: parent
                    name: "line.3.horizontal"
                    size: 22
                    color: panel.pal.label3
                }
                // A click on the handle moves nothing and plays nothing.
                ControlTap {}
                DragHandler {
                    target: null
                    yAxis.enabled: true
                    xAxis.enabled: false
                    dragThreshold: 4
                    // The list never takes a drag the handle started.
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

    Label {
        objectName: "queueEmpty"
        visible: qm.count === 0
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        topPadding: 16
        leftPadding: 24
        rightPadding: 24
        text: "Nothing queued. Use Play Next or Add to Queue on any song."
        wrapMode: Text.Wrap
        font.pixelSize: Typography.subheadline
        color: panel.pal.label2
    }

    // One menu for every row, the shared context menu with its symbols; its entries keep the row's
    // uid, resolved when one runs.
    ActionsMenu {
        id: rowMenu
        objectName: "queueRowMenu"
        actions: qm.rowMenu
        function openFor(uid, item, pos) {
            qm.openRowMenu(uid)
            const at = item.mapToItem(rowMenu, pos.x, pos.y)
            rowMenu.popupAt(at.x, at.y)
        }
    }
}
