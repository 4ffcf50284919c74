import QtQuick
import QtTest
import Quavora.Shell
import QuavoraTest

// The action menus where the screens offer them: a right click on a library row or cell, and the
// now-playing screen's ellipsis button.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "Menus"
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

        // A right click on a row (or cell) opens its context menu, built for that item as it opens.
        function contextMenu(tab, rowName) {
            root.ui.selectTab(tab)
            let row = null
            tryVerify(() => { row = item(root, rowName); return row !== null && row.width > 0 }, Fixture.hangMs)
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
            let menu = null
            tryVerify(() => { menu = findChild(row, "actionsMenu"); return menu !== null && menu.opened }, Fixture.hangMs)
            const titles = []
            for (let i = 0; i < menu.count; ++i)
                titles.push(menu.itemAt(i).title)
            menu.close()
            tryCompare(menu, "visible", false, Fixture.hangMs)
            return titles
        }

        function test_rowMenus_data() {
            return [
                { tag: "song", tab: 1, row: "trackRow0", first: ["Play Next", "Add to Queue", "Add to Playlist…"] },
                { tag: "album", tab: 2, row: "albumCell0", first: ["Play Next", "Add to Queue", "Download"] },
                { tag: "artist", tab: 3, row: "artistRow0", first: ["Play Next", "Add to Queue", "Download"] },
            ]
        }
        function test_rowMenus(data) {
            const titles = contextMenu(data.tab, data.row)
            compare(titles.slice(0, data.first.length), data.first)
        }

        function test_nowPlayingEllipsisShowsTheSongsActions() {
            Fixture.setCurrent("song-1", "")
            Fixture.setNowPlaying({ title: "Song One", artist: "Ann Arbor", durationMs: 205900 })
            root.ui.openNowPlaying()
            let screen = null
            // The cover is a popup: its screen is no visual child of the root.
            tryVerify(() => { screen = findChild(root, "nowPlayingFull"); return screen !== null && screen.visible }, Fixture.hangMs)
            let button = null
            tryVerify(() => { button = item(item(screen, "titleRow"), "ellipsis"); return button !== null && button.width > 0 }, Fixture.hangMs)
            const overlays = root.ui.overlays
            mouseClick(button)
            tryCompare(overlays.actions, "active", true, Fixture.hangMs)
            compare(overlays.actions.title, "")
            compare(Fixture.shownActions().slice(0, 3), ["Play Next", "Add to Queue", "Add to Playlist…"])
            const sheet = findChild(root, "actionSheet")
            tryVerify(() => sheet !== null && sheet.opened, Fixture.hangMs)
            mouseClick(findChild(sheet, "sheetCancel"))
            tryCompare(overlays.actions, "active", false, Fixture.hangMs)
            root.ui.nowPlayingOpen = false
            tryCompare(findChild(root, "cover"), "visible", false, Fixture.hangMs)
        }
    }
}
