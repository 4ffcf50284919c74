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
        // Opens the page's "..." menu with a click and clicks the entry titled `title`.
        function choose(page, title) {
            let more = null
            tryVerify(() => { more = item(page, "pageMore"); return more !== null && more.width > 0 }, Fixture.hangMs)
            wait(Qt.styleHints.mouseDoubleClickInterval + 1) // apart from the click before: no double click
            mouseClick(more)
            let menu = null
            tryVerify(() => { menu = findChild(more, "actionsMenu"); return menu !== null && menu.opened }, Fixture.hangMs)
            let entry = null
            for (let i = 0; i < menu.count; ++i)
                if (menu.itemAt(i).title === title)
                    entry = menu.itemAt(i)
            verify(entry !== null, title)
            mouseClick(entry)
            tryCompare(menu, "visible", false, Fixture.hangMs)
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

        // A page's menu is made as the page is pushed, before the page is in a window: its entries still
        // ask and tell through the window's presenter.
        function test_aPushedStemPageMenuPresents() {
            Fixture.clearWarnings()
            Fixture.addStemPlaylist("Road Trip", 3)
            root.ui.selectTab(5) // Playlists
            let screen = null
            tryVerify(() => { screen = item(root, "playlistsScreen"); return screen !== null }, Fixture.hangMs)
            tryVerify(() => screen.playlists.count === 6, Fixture.hangMs)
            tryCompare(findChild(root, "stack5"), "busy", false, Fixture.hangMs)
            wait(Qt.styleHints.mouseDoubleClickInterval + 1) // apart from the click before: no double click
            mouseClick(item(screen, "kindStem"))
            tryCompare(screen.playlists, "kind", PlaylistsModel.Stem, Fixture.hangMs)
            let row = null
            tryVerify(() => { row = item(screen, "stemPlaylistRow0"); return row !== null && row.width > 0 }, Fixture.hangMs)
            mouseClick(row)
            let page = null
            tryVerify(() => { page = item(root, "stemPlaylistScreen"); return page !== null }, Fixture.hangMs)
            tryCompare(findChild(root, "stack5"), "busy", false, Fixture.hangMs)
            const overlays = root.ui.overlays

            choose(page, "Rename\u2026")
            tryCompare(overlays.prompt, "active", true, Fixture.hangMs)
            compare(overlays.prompt.title, "Rename Stem Playlist")
            compare(overlays.prompt.initial, "Road Trip")
            overlays.dismissPrompt()

            choose(page, "Change Cover\u2026")
            tryCompare(overlays.actions, "active", true, Fixture.hangMs)
            compare(overlays.actions.title, "Choose a Cover")
            overlays.dismissActions()

            // Deleting from its own page asks, then leaves the page.
            choose(page, "Delete Stem Playlist")
            tryCompare(overlays.confirm, "active", true, Fixture.hangMs)
            compare(overlays.confirm.title, "Delete \u201cRoad Trip\u201d?")
            overlays.acceptConfirm()
            tryCompare(findChild(root, "stack5"), "depth", 1, Fixture.hangMs)
            tryCompare(findChild(root, "stack5"), "busy", false, Fixture.hangMs)
            tryVerify(() => item(screen, "noStemPlaylists") !== null, Fixture.hangMs)
            screen.playlists.kind = PlaylistsModel.Plex // as the next tests expect
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }

        function test_aPushedServerPageMenuPresents() {
            Fixture.clearWarnings()
            root.ui.selectTab(5) // Playlists
            let screen = null
            tryVerify(() => { screen = item(root, "playlistsScreen"); return screen !== null }, Fixture.hangMs)
            tryVerify(() => screen.playlists.count === 6, Fixture.hangMs)
            let row = null
            tryVerify(() => { row = item(screen, "playlistRow1"); return row !== null && row.width > 0 }, Fixture.hangMs)
            mouseClick(row)
            let page = null
            tryVerify(() => { page = item(root, "playlistScreen"); return page !== null }, Fixture.hangMs)
            tryVerify(() => page.page.ready, Fixture.hangMs)
            tryCompare(findChild(root, "stack5"), "busy", false, Fixture.hangMs)
            const overlays = root.ui.overlays
            choose(page, "Rename\u2026")
            tryCompare(overlays.prompt, "active", true, Fixture.hangMs)
            compare(overlays.prompt.title, "Rename Playlist")
            compare(overlays.prompt.initial, page.page.title)
            overlays.dismissPrompt()
            choose(page, "Delete Playlist\u2026")
            tryCompare(overlays.confirm, "active", true, Fixture.hangMs)
            overlays.dismissConfirm()
            root.ui.setPathOf(5, [])
            tryCompare(findChild(root, "stack5"), "depth", 1, Fixture.hangMs)
            tryCompare(findChild(root, "stack5"), "busy", false, Fixture.hangMs)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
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
            tryCompare(findChild(root, "stack5"), "busy", false, Fixture.hangMs)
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
