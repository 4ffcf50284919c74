import QtQuick
import QtQuick.Controls
import QtTest
import Quavora.SearchRadioDownloads
import Quavora.Components
import Quavora.Shell
import QuavoraTest

// The Search tab over the demo library, the web radio screen's sheet, and the downloads screens'
// empty states, in the shell.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "SearchRadioDownloads"
        when: windowShown
        // A swiped row's action; null once it is deleted.
        property QtObject swipeAction: null

        function item(from, name) {
            if (!from)
                return null
            if (from.objectName === name && from.visible)
                return from
            const kids = from.children !== undefined ? from.children : []
            for (let i = 0; i < kids.length; ++i) {
                const found = item(kids[i], name)
                if (found)
                    return found
            }
            return null
        }
        function initTestCase() {
            Fixture.setLibrary("filled")
            Fixture.setTabLayout("Library,Search,Downloads,Settings")
        }

        function test_searchShowsSectionsThenNoResults() {
            root.ui.selectTab(6) // Search
            let screen = null
            tryVerify(() => { screen = item(root, "searchScreen"); return screen !== null }, Fixture.hangMs)
            verify(item(screen, "searchIdle") !== null)
            const field = item(screen, "searchField")
            field.forceActiveFocus()
            keyClick(Qt.Key_A)
            compare(screen.search.state, SearchModel.Idle) // one letter searches nothing
            keyClick(Qt.Key_N)
            tryCompare(screen.search, "state", SearchModel.Ok, Fixture.hangMs)
            verify(screen.search.rowCount() > 0)
            tryVerify(() => item(screen, "sectionTitle") !== null, Fixture.hangMs)
            field.text = "  zzzq "
            tryVerify(() => item(screen, "noResults") !== null, Fixture.hangMs)
            compare(item(item(screen, "noResults"), "emptyMessage").text, "Nothing matches \u201Czzzq\u201D.")
            field.text = "z"
            tryCompare(screen.search, "state", SearchModel.Idle, Fixture.hangMs)
            verify(item(screen, "searchIdle") !== null)
        }

        // Another tab and back: the search runs again, and the downloads refresh.
        function test_aReturnToTheTabReloads() {
            root.ui.selectTab(6) // Search
            let screen = null
            tryVerify(() => { screen = item(root, "searchScreen"); return screen !== null }, Fixture.hangMs)
            item(screen, "searchField").text = "an"
            tryCompare(screen.search, "state", SearchModel.Ok, Fixture.hangMs)
            const searches = Fixture.asks("search")
            root.ui.selectTab(0)
            root.ui.selectTab(6)
            tryVerify(() => Fixture.asks("search") === searches + 1, Fixture.hangMs, "searched " + Fixture.asks("search"))
            tryCompare(screen.search, "state", SearchModel.Ok, Fixture.hangMs)
            item(screen, "searchField").text = ""

            root.ui.selectTab(7) // Downloads
            tryVerify(() => item(root, "downloadsScreen") !== null, Fixture.hangMs)
            tryVerify(() => Fixture.downloadRefreshes() >= 1, Fixture.hangMs)
            const refreshes = Fixture.downloadRefreshes()
            // A refresh still running takes the return as its own; the next return starts one.
            tryVerify(() => {
                if (Fixture.downloadRefreshes() > refreshes)
                    return true
                root.ui.selectTab(0)
                root.ui.selectTab(7)
                return false
            }, Fixture.hangMs)
        }

        // The list's own delete: a row swiped from its trailing edge shows "Delete"; the station on the
        // air stops before it goes.
        function test_stationSwipedFromTheTrailingEdgeDeletes() {
            Fixture.setStations(3, 1)
            root.ui.selectTab(0)
            tryVerify(() => item(root, "webRadioScreen") === null, Fixture.hangMs) // an earlier one gone
            root.ui.push(root.ui.route(Route.WebRadio, []))
            let screen = null
            tryVerify(() => { screen = item(root, "webRadioScreen"); return screen !== null }, Fixture.hangMs)
            tryCompare(screen.StackView, "status", StackView.Active, Fixture.hangMs)
            tryCompare(screen.stations, "count", 3, Fixture.hangMs)
            verify(screen.stations.onAir)
            let row = null
            tryVerify(() => { row = item(screen, "stationRow1"); return row !== null }, Fixture.hangMs)
            row.swipe.open(SwipeDelegate.Right)
            tryCompare(row.swipe, "position", -1, Fixture.hangMs)
            const del = item(row, "deleteAction")
            verify(del !== null)
            swipeAction = del
            mouseClick(del)
            tryCompare(screen.stations, "count", 2, Fixture.hangMs)
            verify(!screen.stations.onAir)
            verify(Fixture.radioCalls().indexOf("stop") >= 0, Fixture.radioCalls().join(","))
            // The deleted row takes its swipe action with it.
            tryVerify(() => swipeAction === null, Fixture.hangMs)
            root.ui.pop()
            tryVerify(() => item(root, "webRadioScreen") === null, Fixture.hangMs)
        }

        function test_stationSheetSavesOnlyValidEntries() {
            root.ui.selectTab(0)
            root.ui.push(root.ui.route(Route.WebRadio, []))
            let screen = null
            tryVerify(() => { screen = item(root, "webRadioScreen"); return screen !== null }, Fixture.hangMs)
            const before = screen.stations.count
            tryCompare(screen.StackView, "status", StackView.Active, Fixture.hangMs) // taps land once the push has slid in
            mouseClick(item(screen, "addStation"))
            const sheet = screen.sheet
            tryCompare(screen.stations, "editing", true, Fixture.hangMs)
            tryCompare(sheet, "opened", true, Fixture.hangMs)
            compare(item(sheet.contentItem, "stationName").text, "")
            const save = item(sheet.header, "stationSave")
            verify(!save.enabled)
            item(sheet.contentItem, "stationName").text = " Harbour FM "
            item(sheet.contentItem, "stationUrl").text = "rtsp://radio.invalid/live"
            verify(!save.enabled)
            item(sheet.contentItem, "stationUrl").text = "HTTPS://radio.invalid/live\t"
            verify(save.enabled)
            mouseClick(save)
            tryCompare(sheet, "opened", false, Fixture.hangMs)
            tryCompare(screen.stations, "count", before + 1, Fixture.hangMs)
            root.ui.pop()
        }

        // The sheet takes the keys as it opens: a name typed at once lands in its name field, and the
        // Search tab's field takes them as the tab opens.
        function test_keysTypedAtOnceLand() {
            root.ui.selectTab(0)
            root.ui.push(root.ui.route(Route.WebRadio, []))
            let screen = null
            tryVerify(() => { screen = item(root, "webRadioScreen"); return screen !== null }, Fixture.hangMs)
            tryCompare(screen.StackView, "status", StackView.Active, Fixture.hangMs)
            mouseClick(item(screen, "addStation"))
            const sheet = screen.sheet
            tryCompare(sheet, "visible", true, Fixture.hangMs)
            keyClick(Qt.Key_J)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Z)
            compare(item(sheet.contentItem, "stationName").text, "jazz")
            mouseClick(item(sheet.header, "stationCancel"))
            tryCompare(sheet, "visible", false, Fixture.hangMs)
            compare(screen.stations.editing, false)
            root.ui.pop()
            tryVerify(() => item(root, "webRadioScreen") === null, Fixture.hangMs)

            root.ui.selectTab(6) // Search
            let search = null
            tryVerify(() => { search = item(root, "searchScreen"); return search !== null }, Fixture.hangMs)
            const field = item(search, "searchField")
            tryVerify(() => field.activeFocus, Fixture.hangMs)
            field.text = ""
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_N)
            compare(field.text, "an")
            // The caret blinks after a key, then rests lit; the next key wakes it.
            const caret = item(field, "searchCaret")
            verify(caret !== null)
            search.caretBlinkMs = 1500
            keyClick(Qt.Key_D)
            verify(caret.blinking)
            tryVerify(() => !caret.blinking, Fixture.hangMs)
            compare(caret.opacity, 1)
            verify(caret.visible)
            keyClick(Qt.Key_Backspace)
            verify(caret.blinking)
            compare(field.text, "an")
            // Another tab gives up the keys (no cursor blinking out of sight); back, the field has them again.
            root.ui.selectTab(0)
            tryVerify(() => !field.activeFocus && !field.cursorVisible, Fixture.hangMs)
            root.ui.selectTab(6)
            tryVerify(() => field.activeFocus, Fixture.hangMs)
            field.text = ""
        }

        function test_stationRowPlaysFromALoopbackStream() {
            root.ui.selectTab(0)
            root.ui.push(root.ui.route(Route.WebRadio, []))
            let screen = null
            tryVerify(() => { screen = item(root, "webRadioScreen"); return screen !== null }, Fixture.hangMs)
            tryCompare(screen.StackView, "status", StackView.Active, Fixture.hangMs)
            mouseClick(item(screen, "addStation"))
            const sheet = screen.sheet
            tryCompare(sheet, "opened", true, Fixture.hangMs)
            item(sheet.contentItem, "stationName").text = "Loopback FM"
            item(sheet.contentItem, "stationUrl").text = Fixture.serveStream()
            mouseClick(item(sheet.header, "stationSave"))
            tryCompare(sheet, "visible", false, Fixture.hangMs) // its modal shade gone too
            const last = screen.stations.count - 1
            let row = null
            tryVerify(() => { row = item(screen, "stationRow" + last); return row !== null }, Fixture.hangMs)
            compare(Fixture.streamRequests(), 0)
            mouseClick(row, row.width / 3, row.height / 2)
            tryVerify(() => Fixture.radioCalls().length > 0, Fixture.hangMs, "calls " + Fixture.radioCalls())
            // One click asks for the stream; a media backend held up by load may ask again.
            tryVerify(() => Fixture.streamRequests() >= 1, Fixture.hangMs)
            tryVerify(() => Fixture.radioBytes() > 0, Fixture.hangMs)
            tryCompare(screen.stations, "onAir", true, Fixture.hangMs)
            compare(screen.stations.onAirName, "Loopback FM")
            root.ui.pop()
            tryVerify(() => item(root, "webRadioScreen") === null, Fixture.hangMs) // gone before the next test pushes one
        }

        function test_downloadsScreensEmpty() {
            root.ui.selectTab(7) // Downloads
            let screen = null
            tryVerify(() => { screen = item(root, "downloadsScreen"); return screen !== null }, Fixture.hangMs)
            verify(item(screen, "downloadsEmpty") !== null)
            verify(item(screen, "sortButton") === null)
            root.ui.push(root.ui.route(Route.DownloadQueue, []))
            let queue = null
            tryVerify(() => { queue = item(root, "downloadQueueScreen"); return queue !== null }, Fixture.hangMs)
            verify(item(queue, "queueEmpty") !== null)
            verify(item(queue, "retryFailed") === null)
            root.ui.pop()
        }

        function test_downloadsCardsAndQueue() {
            Fixture.setDownloads("rings")
            root.ui.selectTab(7) // Downloads
            let screen = null
            tryVerify(() => { screen = item(root, "downloadsScreen"); return screen !== null }, Fixture.hangMs)
            tryVerify(() => item(screen, "card0") !== null, Fixture.hangMs)
            verify(item(screen, "sortButton") !== null)
            compare(item(screen, "summary").text, "31 songs \u00B7 1.3 GB \u00B7 by download order")
            // The failed playlist comes first: its badge is the warning, no ring.
            const failed = item(screen, "card0")
            compare(item(failed, "cardLine").text, "Playlist \u00B7 1 failed")
            verify(item(failed, "badge") !== null)
            verify(item(failed, "ring") === null)
            root.ui.push(root.ui.route(Route.DownloadQueue, []))
            let queue = null
            tryVerify(() => { queue = item(root, "downloadQueueScreen"); return queue !== null }, Fixture.hangMs)
            tryVerify(() => item(queue, "retryFailed") !== null, Fixture.hangMs)
            tryVerify(() => item(queue, "queueBar") !== null, Fixture.hangMs)
            root.ui.pop()
            Fixture.setDownloads("empty")
            tryVerify(() => item(screen, "downloadsEmpty") !== null, Fixture.hangMs)
        }
    }
}
