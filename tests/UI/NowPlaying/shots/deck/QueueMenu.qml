import QtQuick
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The queue panel with a row's menu open, as a long press opens it.
Rectangle {
    id: page
    color: Env.palette.bg
    Component.onCompleted: {
        Fixture.setQueue(12, 2)
        for (let i = 1; i <= 12; ++i)
            Fixture.putArt("q" + i, Qt.hsla((i * 0.13) % 1, 0.45, 0.5, 1), "cached")
    }
    function find(from, name) {
        if (!from)
            return null
        if (from.objectName === name)
            return from
        for (let i = 0; i < from.children.length; ++i) {
            const found = find(from.children[i], name)
            if (found)
                return found
        }
        return null
    }
    QueuePanel {
        id: panel
        anchors.fill: parent
    }
    Timer {
        interval: 200
        running: true
        onTriggered: {
            const row = page.find(panel, "queueRow1")
            const menu = page.find(panel, "queueRowMenu")
            if (row && menu)
                menu.openFor(row.uid, row, Qt.point(row.width * 0.6, row.height / 2))
        }
    }
}
