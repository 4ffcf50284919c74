import QtQuick
import QtTest
import Quavora.Playlists
import Quavora.Shell
import QuavoraTest

// The playlists tab in the shell over the demo library: the kind switch, a row opening its page, and
// the edit list's delete button, keyboard moves and Delete reaching the working copy.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "Playlists"
        when: windowShown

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
            Fixture.setTabLayout("Library,Playlists,Search,Settings")
        }

        // Another tab and back, as a listener does: the list loads again, and "Random" deals anew.
        function test_aReturnToTheTabReshufflesRandom() {
            root.ui.selectTab(5) // Playlists
            let screen = null
            tryVerify(() => { screen = item(root, "playlistsScreen"); return screen !== null }, Fixture.hangMs)
            const lists = screen.playlists
            tryVerify(() => lists.count === 6, Fixture.hangMs)
            const order = () => {
                let titles = []
                for (let i = 0; i < lists.count; ++i)
                    titles.push(lists.route(i).label)
                return titles.join("|")
            }
            const before = Fixture.asks("playlists")
            lists.sort.pick(6) // Random
            tryVerify(() => Fixture.asks("playlists") > before, Fixture.hangMs)
            // Title order, then the pick's deal: any third order can only come from a tab return.
            const seen = new Set()
            tryVerify(() => {
                seen.add(order())
                if (seen.size >= 3)
                    return true
                root.ui.selectTab(0)
                root.ui.selectTab(5)
                return false
            }, Fixture.hangMs, "a tab return deals a new order")
            compare(lists.count, 6)
            lists.sort.pick(0)
        }

        function test_listPageAndEditing() {
            Fixture.clearWarnings()
            root.ui.selectTab(5) // Playlists
            let screen = null
            tryVerify(() => { screen = item(root, "playlistsScreen"); return screen !== null }, Fixture.hangMs)
            tryVerify(() => screen.playlists.count === 6, Fixture.hangMs)
            // The Stem side shows its own empty state; back on Plex the rows are there.
            mouseClick(item(screen, "kindStem"))
            tryCompare(screen.playlists, "kind", PlaylistsModel.Stem, Fixture.hangMs)
            tryVerify(() => item(screen, "noStemPlaylists") !== null, Fixture.hangMs)
            mouseClick(item(screen, "kindPlex"))
            tryCompare(screen.playlists, "kind", PlaylistsModel.Plex, Fixture.hangMs)

            let row = null
            tryVerify(() => { row = item(screen, "playlistRow1"); return row !== null }, Fixture.hangMs)
            mouseClick(row)
            let page = null
            tryVerify(() => { page = item(root, "playlistScreen"); return page !== null }, Fixture.hangMs)
            tryVerify(() => page.page.ready, Fixture.hangMs)
            compare(page.page.count, 13)
            tryCompare(findChild(root, "stack5"), "busy", false, Fixture.hangMs)

            page.page.beginEdit()
            let list = null
            tryVerify(() => { list = item(page, "playlistEditList"); return list !== null }, Fixture.hangMs)
            tryCompare(list, "count", 13, Fixture.hangMs)
            const first = page.page.edit.data(page.page.edit.index(0, 0), 257) // title
            // The delete button of row 0.
            let del = null
            tryVerify(() => { del = item(list, "deleteButton0"); return del !== null }, Fixture.hangMs)
            mouseClick(del)
            tryCompare(list, "count", 12, Fixture.hangMs)
            verify(page.page.edit.data(page.page.edit.index(0, 0), 257) !== first)
            // Alt+Down moves the chosen row one down; Delete removes it.
            list.forceActiveFocus()
            list.currentIndex = 0
            const second = page.page.edit.data(page.page.edit.index(0, 0), 257)
            keyClick(Qt.Key_Down, Qt.AltModifier)
            compare(page.page.edit.data(page.page.edit.index(1, 0), 257), second)
            compare(list.currentIndex, 1)
            keyClick(Qt.Key_Up, Qt.AltModifier)
            compare(page.page.edit.data(page.page.edit.index(0, 0), 257), second)
            keyClick(Qt.Key_Delete)
            tryCompare(list, "count", 11, Fixture.hangMs)
            // The header still counts the loaded songs.
            compare(page.page.summary.indexOf("13 songs"), 0)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }
    }
}
