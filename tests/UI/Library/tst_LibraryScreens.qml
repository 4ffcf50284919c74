import QtQuick
import QtTest
import Quavora.Components
import Quavora.Shell
import QuavoraTest

// The library screens in the shell over the fixture's demo library: the letter bar's jumps and
// haptics, the sort menu's picks, the album grid's columns from the keyboard.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "LibraryScreens"
        when: windowShown

        // Pages on a stack are not QObject children of the root: walk the items.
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
            Fixture.setTabLayout("Library,Songs,Albums,Artists,Genres")
        }

        function test_letterBarJumpsOncePerLetterWithAHaptic() {
            root.ui.selectTab(3) // Artists
            let bar = null
            tryVerify(() => { bar = item(root, "sectionIndex"); return bar !== null }, Fixture.hangMs)
            const list = item(root, "artistsList")
            const touch = item(bar, "letterTouch")
            tryVerify(() => touch.height > 0, Fixture.hangMs)
            const at = (slot) => touch.height * (slot + 0.5) / 27
            const before = Haptics.selections
            mousePress(touch, 5, at(2))          // "C"
            compare(Haptics.selections, before + 1)
            mouseMove(touch, 5, at(2) + 1)       // still "C"
            compare(Haptics.selections, before + 1)
            mouseMove(touch, 5, at(3))           // "D"
            compare(Haptics.selections, before + 2)
            mouseRelease(touch, 5, at(3))
            // The first "D" artist stands at the top: "4 Corners", two A, two B and two C come first.
            tryCompare(list, "contentY", list.originY + list.headerItem.height + 7 * 52, Fixture.hangMs)
            // The same letter again after letting go: another haptic and jump.
            mouseClick(touch, 5, at(3))
            compare(Haptics.selections, before + 3)
        }

        function test_moreButtonOpensTheMenuAndPlaysNothing() {
            root.ui.selectTab(1) // Songs
            let screen = null
            tryVerify(() => { screen = item(root, "songsScreen"); return screen !== null && screen.songs.count > 0 }, Fixture.hangMs)
            let row = null
            tryVerify(() => { row = item(screen, "trackRow0"); return row !== null }, Fixture.hangMs)
            const more = item(row, "more")
            verify(more.visible)
            const before = Fixture.plays()
            mouseClick(more)
            let menu = null
            tryVerify(() => { menu = findChild(row, "actionsMenu"); return menu !== null && menu.opened }, Fixture.hangMs)
            compare(Fixture.plays(), before)
            menu.close()
            tryVerify(() => !menu.visible, Fixture.hangMs)
            // The rest of the row still plays its song.
            mouseClick(row, 120, row.height / 2)
            tryVerify(() => Fixture.plays() === before + 1, Fixture.hangMs)
        }

        function test_sortMenuPicksAndFlips() {
            root.ui.selectTab(1) // Songs
            let button = null
            tryVerify(() => { button = item(root, "sortMenuButton"); return button !== null }, Fixture.hangMs)
            const screen = item(root, "songsScreen")
            tryVerify(() => screen.songs.count > 0, Fixture.hangMs)
            mouseClick(button)
            tryCompare(button.menu, "opened", true, Fixture.hangMs)
            const dateAdded = button.menu.itemAt(4) // after the "Sort By" heading
            mouseClick(dateAdded)
            tryCompare(screen.songs.sort, "param", "addedAt:desc", Fixture.hangMs)
            compare(screen.songs.countLine, "")  // the list started over
            tryVerify(() => screen.songs.countLine === "240 songs", Fixture.hangMs)
            mouseClick(button)
            tryCompare(button.menu, "opened", true, Fixture.hangMs)
            mouseClick(button.menu.itemAt(4))
            tryCompare(screen.songs.sort, "param", "addedAt", Fixture.hangMs)
            screen.songs.sort.pick(0)
        }

        // Another tab and back: the screen on top of the tab loads again, as after a pop.
        function roundTrip(tab) {
            root.ui.selectTab(0)
            root.ui.selectTab(tab)
        }
        function test_aReturnToTheTabReloads_data() {
            return [
                { tag: "Artists", tab: 3, screen: "artistsScreen", model: "artists", asks: "artists" },
                { tag: "Albums", tab: 2, screen: "albumsScreen", model: "albums", asks: "albums" },
                { tag: "Genres", tab: 4, screen: "genresScreen", model: "genres", asks: "genreAlbums" }
            ]
        }
        function test_aReturnToTheTabReloads(data) {
            root.ui.selectTab(data.tab)
            let screen = null
            tryVerify(() => { screen = item(root, data.screen); return screen !== null }, Fixture.hangMs)
            const model = screen[data.model]
            tryCompare(model.load, "state", ListLoad.Ok, Fixture.hangMs)
            const before = Fixture.asks(data.asks)
            roundTrip(data.tab)
            tryVerify(() => Fixture.asks(data.asks) === before + 1, Fixture.hangMs, "asked " + Fixture.asks(data.asks))
            tryCompare(model.load, "state", ListLoad.Ok, Fixture.hangMs)
        }

        function test_albumColumnsFromTheKeyboard() {
            root.ui.selectTab(2) // Albums
            let grid = null
            tryVerify(() => { grid = item(root, "albumsGrid"); return grid !== null }, Fixture.hangMs)
            const albums = grid.albums
            const start = albums.columns
            const before = Haptics.selections
            keySequence("Ctrl+-")
            tryCompare(albums, "columns", Math.min(5, start + 1), Fixture.hangMs)
            keySequence("Ctrl+=")
            tryCompare(albums, "columns", start, Fixture.hangMs)
            compare(Haptics.selections, before + (start < 5 ? 2 : 1))
        }
    }
}
