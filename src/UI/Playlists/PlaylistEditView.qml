import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Playlists

// A playlist's songs while they are edited: a delete button and a drag handle on every row; with the
// keyboard, Alt+Up and Alt+Down move the chosen row and Delete deletes it. Every change goes to the
// working copy's remove(rows) and move(offsets, to).
ReorderableList {
    id: list
    required property PlaylistEditList edit
    readonly property var pal: Env.palette
    objectName: "playlistEditList"
    model: edit
    clip: true
    focus: true
    keyNavigationEnabled: true
    currentIndex: count > 0 ? 0 : -1
    highlightMoveDuration: 0
    onMoveRequested: (source, destination) => list.edit.move([source], destination)

    function moveCurrent(step) {
        const from = currentIndex
        const to = from + step
        if (from < 0 || to < 0 || to >= count)
            return
        // Down by one: before the row after the next.
        edit.move([from], step > 0 ? to + 1 : to)
        currentIndex = to
    }
    function removeCurrent() {
        const at = currentIndex
        if (at < 0)
            return
        edit.remove([at])
        currentIndex = Math.min(at, count - 1)
    }
    Keys.onPressed: (event) => {
        if ((event.modifiers & Qt.AltModifier) && event.key === Qt.Key_Up) {
            moveCurrent(-1)
            event.accepted = true
        } else if ((event.modifiers & Qt.AltModifier) && event.key === Qt.Key_Down) {
            moveCurrent(1)
            event.accepted = true
        } else if (event.key === Qt.Key_Delete) {
            removeCurrent()
            event.accepted = true
        }
    }

    Rectangle {
        parent: list
        z: -1
        anchors.fill: parent
        color: list.pal.bg
    }

    delegate: Item {
        id: row
        required property int index
        required property string title
        required property string subtitle
        required property string thumb
        readonly property bool lifted: list.dragFrom === index
        objectName: "editRow" + index
        width: ListView.view.width
        height: 56
        z: lifted ? 5 : 0
        transform: Translate { y: row.lifted ? list.dragDy : 0 }
        RowSurface {
            readonly property bool lit: row.lifted || (list.activeFocus && list.currentIndex === row.index)
            color: lit ? list.pal.fill : list.pal.bg
            opacity: row.lifted ? 0.95 : lit ? 0.5 : 1
        }
        // The buttons are their glyphs, centred in the whole height: fewer items a row.
        Icon {
            id: del
            objectName: "deleteButton" + row.index
            x: 8
            width: 40
            height: parent.height
            name: "minus.circle"
            size: 22
            color: list.pal.red
            TapHandler { onTapped: list.edit.remove([row.index]) }
        }
        Artwork {
            id: art
            anchors.left: del.right
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            thumb: row.thumb
            size: 40
            corner: 4
        }
        RowLines {
            anchors.left: art.right
            anchors.leftMargin: 12
            anchors.right: handle.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            title: row.title
            subtitle: row.subtitle
        }
        Rectangle {
            x: 56
            width: parent.width - 56
            height: 1
            anchors.bottom: parent.bottom
            color: list.pal.separator
        }
        // The row is chosen from between its buttons, so a click on the minus or the handle is only
        // theirs. The minus can't hold its press the way ControlTap does: the scrolling list, then the
        // page, take any press no item accepts, and a tap handler only grabs it.
        Item {
            objectName: "editRowBody" + row.index
            anchors.left: del.right
            anchors.right: handle.left
            height: parent.height
            TapHandler {
                onTapped: {
                    list.currentIndex = row.index
                    list.forceActiveFocus()
                }
            }
        }
        Icon {
            id: handle
            objectName: "dragHandle" + row.index
            anchors.right: parent.right
            anchors.rightMargin: 12
            width: 44
            height: parent.height
            name: "line.3.horizontal"
            size: 22
            color: list.pal.label3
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
