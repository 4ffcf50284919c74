import QtQuick
import QtQuick.Controls
import Quavora.SearchRadioDownloads
import QuavoraTest

// A station row swiped from its trailing edge: the list's "Delete" shows.
WebRadioScreen {
    id: screen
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
    Timer {
        interval: 50
        running: true
        onTriggered: {
            const row = screen.find(screen, "stationRow1")
            if (row)
                row.swipe.open(SwipeDelegate.Right)
        }
    }
}
