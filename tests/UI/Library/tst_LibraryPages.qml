import QtQuick
import QtTest
import Quavora.Shell
import QuavoraTest

// The album and artist pages in the shell over the demo library: an album cell opens its page with
// disc headers and numbered rows, the artist name opens the artist's page, and a tile opens an album.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "LibraryPages"
        when: windowShown

        // Pages on a stack are not QObject children of the root: walk the visible items.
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
        function texts(from, name, out) {
            if (!from)
                return out
            if (from.objectName === name && from.visible)
                out.push(from.text)
            const kids = from.children !== undefined ? from.children : []
            for (let i = 0; i < kids.length; ++i)
                texts(kids[i], name, out)
            return out
        }
        function initTestCase() {
            Fixture.setLibrary("filled")
            Fixture.setTabLayout("Library,Songs,Albums,Artists,Genres")
        }

        // A page pushed on a tab is the tab's top page: a return to the tab loads it again, as a pop
        // back to it would.
        function test_aReturnToTheTabReloadsItsPushedPage() {
            root.ui.selectTab(2) // Albums
            root.ui.setPathOf(2, [])
            let cell = null
            tryVerify(() => { cell = item(root, "albumCell0"); return cell !== null }, Fixture.hangMs)
            tryCompare(findChild(root, "stack2"), "busy", false, Fixture.hangMs)
            mouseClick(cell)
            let page = null
            tryVerify(() => { page = item(root, "albumScreen"); return page !== null }, Fixture.hangMs)
            tryVerify(() => page.album.ready, Fixture.hangMs)
            const albums = Fixture.asks("albums"), tracks = Fixture.asks("albumTracks")
            root.ui.selectTab(0)
            root.ui.selectTab(2)
            tryVerify(() => Fixture.asks("albumTracks") > tracks, Fixture.hangMs)
            tryVerify(() => page.album.ready, Fixture.hangMs)
            compare(Fixture.asks("albums"), albums) // the albums grid under it stays as it is
            root.ui.setPathOf(2, [])
            tryVerify(() => item(root, "albumScreen") === null, Fixture.hangMs) // gone before the next test
        }

        // The artist page's "..." menu is made as the page is pushed, before the page is in a window: its
        // entries still report through the window's presenter.
        function test_theArtistPagesMenuPresents() {
            Fixture.clearWarnings()
            root.ui.selectTab(3) // Artists
            root.ui.setPathOf(3, [])
            let row = null
            tryVerify(() => { row = item(root, "artistRow0"); return row !== null && row.width > 0 }, Fixture.hangMs)
            tryCompare(findChild(root, "stack3"), "busy", false, Fixture.hangMs)
            mouseClick(row)
            let page = null
            tryVerify(() => { page = item(root, "artistScreen"); return page !== null }, Fixture.hangMs)
            tryCompare(findChild(root, "stack3"), "busy", false, Fixture.hangMs)
            let more = null
            tryVerify(() => { more = item(page, "artistMore"); return more !== null && more.width > 0 }, Fixture.hangMs)
            wait(Qt.styleHints.mouseDoubleClickInterval + 1) // apart from the click before: no double click
            mouseClick(more)
            let menu = null
            tryVerify(() => { menu = findChild(more, "actionsMenu"); return menu !== null && menu.opened }, Fixture.hangMs)
            let entry = null
            for (let i = 0; i < menu.count; ++i)
                if (menu.itemAt(i).title === "Add to Playlist\u2026")
                    entry = menu.itemAt(i)
            verify(entry !== null)
            mouseClick(entry)
            // No media server holds this fixture's artists: the songs can't load, and a toast says so.
            const toast = findChild(root, "toast0")
            tryCompare(toast, "shown", true, Fixture.hangMs)
            verify(findChild(toast, "toastText").text.startsWith("Couldn't load songs: "), findChild(toast, "toastText").text)
            root.ui.setPathOf(3, [])
            tryVerify(() => item(root, "artistScreen") === null, Fixture.hangMs)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }

        function test_albumThenArtistThenAlbum() {
            Fixture.clearWarnings()
            root.ui.selectTab(2) // Albums
            let cell = null
            tryVerify(() => { cell = item(root, "albumCell0"); return cell !== null }, Fixture.hangMs)
            mouseClick(cell)
            let page = null
            tryVerify(() => { page = item(root, "albumScreen"); return page !== null }, Fixture.hangMs)
            tryVerify(() => page.album.ready, Fixture.hangMs)
            // The double album: a header before each disc, numbers within the disc.
            tryVerify(() => texts(page, "discHeader", []).length === 2, Fixture.hangMs)
            compare(texts(page, "discHeader", []), ["Disc 1", "Disc 2"])
            tryCompare(item(page, "summary"), "text", "8 songs, 38 minutes", Fixture.hangMs)
            compare(item(page, "hairline").height, 1)

            // The stack takes no input while a push runs.
            tryCompare(findChild(root, "stack2"), "busy", false, Fixture.hangMs)
            const name = item(page, "albumArtist")
            verify(name !== null)
            mouseClick(name)
            let artist = null
            tryVerify(() => { artist = item(root, "artistScreen"); return artist !== null }, Fixture.hangMs)
            compare(artist.artist.title, "4 Corners")
            tryVerify(() => artist.artist.count === 5, Fixture.hangMs)
            tryCompare(findChild(root, "stack2"), "busy", false, Fixture.hangMs)
            let tile = null
            tryVerify(() => { tile = item(artist, "albumCell1"); return tile !== null }, Fixture.hangMs)
            const title = tile.title
            mouseClick(tile)
            tryVerify(() => { const p = item(root, "albumScreen"); return p !== null && p !== page && p.album.ready }, Fixture.hangMs)
            compare(item(root, "albumScreen").album.title, title)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }
    }
}
