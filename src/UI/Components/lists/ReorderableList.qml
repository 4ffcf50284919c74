import QtQuick
import Quavora.Components

// A list whose rows are dragged by a handle: the row follows the finger, a line marks where it would
// land, and the drop asks for one move, `moveRequested(source, destination)`, with the destination
// counted before the move (the insertion point). Rows call beginDrag, dragBy and endDrag.
ListView {
    id: list
    property int dragFrom: -1
    property int dropAt: -1
    property real dragDy: 0
    signal moveRequested(int source, int destination)
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: dragFrom < 0

    // The insertion point of a row at `rowY` (its top, in content coordinates) of height `h`.
    function insertionPoint(rowY, h) {
        return Math.max(0, Math.min(count, Math.floor((rowY + h / 2) / h + 0.5)))
    }
    function beginDrag(row) {
        dragFrom = row
        dragDy = 0
        dropAt = row
    }
    function dragBy(rowY, h, dy) {
        dragDy = dy
        dropAt = insertionPoint(rowY + dy, h)
    }
    function endDrag() {
        const from = dragFrom, to = dropAt
        dragFrom = -1
        dropAt = -1
        dragDy = 0
        if (from >= 0 && to >= 0)
            moveRequested(from, to)
    }

    Rectangle {
        objectName: "dropLine"
        visible: list.dragFrom >= 0 && list.dropAt !== list.dragFrom && list.dropAt !== list.dragFrom + 1
        parent: list.contentItem
        x: 0
        width: list.width
        height: 2
        color: Env.palette.accent
        y: list.count > 0 && list.itemAtIndex(0) ? list.dropAt * list.itemAtIndex(0).height - 1 : 0
        z: 10
    }
}
