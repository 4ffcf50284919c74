import QtQuick
import QtTest
import Quavora.Components
import Quavora.Shell
import QuavoraTest

// The add-to-playlist sheet in the overlay host, over a fake Plex server and stem playlists.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "AddToPlaylist"
        when: windowShown

        function overlays() { return root.ui.overlays }
        function item(from, name) {
            if (!from)
                return null
            if (from.objectName === name)
                return from
            const kids = from.children !== undefined ? from.children : [from.contentItem]
            for (let i = 0; i < kids.length; ++i) {
                const found = item(kids[i], name)
                if (found)
                    return found
            }
            return null
        }
        function sheet() { return findChild(root, "addToPlaylistSheet") }
        // The drawer slides in from below the window: taps only land once it has opened.
        function shown() {
            const host = findChild(root, "addToPlaylist")
            tryVerify(() => host !== null && host.opened, Fixture.hangMs)
            return host
        }

        function initTestCase() {
            Fixture.servePlex(["Road Trip", "Focus"], 600)
            Fixture.addStemPlaylist("Karaoke Night", 2)
        }

        function test_kindsChipsAndAdding() {
            Fixture.showAddToPlaylistSongs(1)
            shown()
            tryVerify(() => sheet() !== null && sheet().model.count === 2, Fixture.hangMs)
            const model = sheet().model
            compare(model.kind, AddToPlaylistModel.Plex)
            compare(item(sheet(), "addHeaderTitle").text, model.headerTitle)

            // The kind picker: the stem kind shows the chips and the stem playlists.
            mouseClick(item(sheet(), "kindStem"))
            tryCompare(model, "kind", AddToPlaylistModel.Stem, Fixture.hangMs)
            compare(model.count, 1)
            compare(model.chips.count, 7)
            tryVerify(() => item(sheet(), "chip1") !== null && item(sheet(), "chip1").width > 0, Fixture.hangMs)
            mouseClick(item(sheet(), "chip1"))
            compare(model.mixIndex, 1)

            // Back to the server kind; a tapped row spins and every other row waits.
            mouseClick(item(sheet(), "kindPlex"))
            tryCompare(model, "kind", AddToPlaylistModel.Plex, Fixture.hangMs)
            tryVerify(() => item(sheet(), "target1") !== null && model.count === 2, Fixture.hangMs)
            const chosen = item(sheet(), "target1").title
            mouseClick(item(sheet(), "target1"))
            verify(model.busy !== "")
            tryVerify(() => item(sheet(), "target1").opacity === 1 && item(sheet(), "target0").opacity < 1, Fixture.hangMs)
            mouseClick(item(sheet(), "target0"))   // ignored while busy
            tryCompare(overlays().hud, "text", "Added to " + chosen, Fixture.hangMs)
            tryVerify(() => !overlays().addToPlaylist.active, Fixture.hangMs)
        }

        function test_cancelCloses() {
            Fixture.showAddToPlaylistSongs(2, "Night Lines")
            const host = shown()
            tryVerify(() => sheet() !== null && item(sheet(), "addCancel") !== null, Fixture.hangMs)
            compare(item(sheet(), "addHeaderTitle").text, "2 songs")
            mouseClick(item(sheet(), "addCancel"))
            tryVerify(() => !overlays().addToPlaylist.active, Fixture.hangMs)
            tryCompare(host, "visible", false, Fixture.hangMs)
        }
    }
}
