import QtQuick
import QtTest
import Quavora.Components
import Quavora.NowPlaying
import Quavora.Settings
import Quavora.Shell
import QuavoraTest

// The deck's pages and the queue panel against the fake player: tabs switch pages, the queue's rows,
// counts and commands, the header drag, and a menu's Remove after the song moved on.
Item {
    id: top
    width: 390
    height: 700

    RootModel { id: rm; window: top.Window.window }
    Component { id: deckC; NowPlayingDeck { width: 390; height: 700 } }
    Component { id: queueC; QueuePanel { width: 390; height: 700 } }
    Component { id: lyricsC; LyricsPanel { width: 390; height: 700 } }
    Component { id: closeSpy; SignalSpy { signalName: "closeRequested" } }
    Component {
        id: miniC
        Item {
            width: 390
            height: 200
            property alias mini: m
            MiniPlayer { id: m; width: 390 }
        }
    }
    Component {
        id: stepperC
        StepperCell {
            width: 390
            title: "Cache Ahead"; icon: "arrow.down.to.line"; iconBg: "#FF9500"; from: 0; to: 50
            valueText: value === 0 ? "Off" : value + " songs"
            onStepped: v => value = v
        }
    }

    TestCase {
        name: "Deck"
        when: windowShown

        function item(from, name) {
            if (!from)
                return null
            if (from.objectName === name)
                return from
            for (let i = 0; i < from.children.length; ++i) {
                const found = item(from.children[i], name)
                if (found)
                    return found
            }
            return null
        }
        function init() {
            Fixture.setQueue(12, 2)
            Fixture.setNowPlaying({ repeat: 0, shuffle: false })
            Fixture.clearPlayerCalls()
            rm.ui.showDeckPage(DeckPage.Stems)
        }

        function test_nothingPlayingShowsNoTabs() {
            Fixture.setQueue(0, -1)
            const d = createTemporaryObject(deckC, top)
            verify(item(d, "deckNothing").visible)
            verify(!item(d, "deckTab0").visible)
            compare(item(d, "deckContent").item, null)
        }

        function test_tabsSwitchPages() {
            const d = createTemporaryObject(deckC, top)
            tryVerify(() => item(d, "mixerPanel") !== null, Fixture.hangMs)
            verify(item(d, "deckTab0").Accessible.selected)
            verify(!item(d, "deckTab2").Accessible.selected)
            mouseClick(item(d, "deckTab2"))
            compare(rm.ui.deckPage, DeckPage.Queue)
            tryVerify(() => item(d, "queuePanel") !== null, Fixture.hangMs)
            verify(item(d, "deckTab2").Accessible.selected)
            verify(item(d, "mixerPanel") === null)
            // The queue page: the count without the heading, and a header drag does nothing.
            const q = item(d, "queuePanel")
            compare(q.title, false)
            compare(item(q, "queueCount").text, "9 songs")
            mouseDrag(item(q, "queueHeader"), 100, 10, 0, 120)
            compare(rm.ui.deckPage, DeckPage.Queue)
            mouseClick(item(d, "deckTab1"))
            tryVerify(() => item(d, "lyricsPanel") !== null, Fixture.hangMs)
            mouseClick(item(d, "deckTab3"))
            tryVerify(() => item(d, "deckContent").item !== null && item(d, "queuePanel") === null, Fixture.hangMs)
            // Tapping the page already shown changes nothing.
            const shown = item(d, "deckContent").item
            mouseClick(item(d, "deckTab3"))
            compare(item(d, "deckContent").item, shown)
        }

        function test_tabSpacingNeverCutsTitles() {
            const d = createTemporaryObject(deckC, top)
            const sum = d.widths.reduce((a, b) => a + b, 0)
            verify(sum > 100)
            // The tab row's room: the width less 24 pt each side and the 18 pt gap before the spacer.
            d.width = sum + 3 * 22 + 66
            compare(d.spacing, 22)
            verify(!d.scrolls)
            d.width = sum + 3 * 22 + 65
            compare(d.spacing, 14)
            d.width = sum + 3 * 14 + 65
            compare(d.spacing, 18)
            verify(d.scrolls)
            const tab = item(d, "deckTab2")
            verify(tab.width >= tab.children[0].implicitWidth)
        }

        // A click on a row's handle, still or moved a little, plays nothing; the row around it stays put.
        function test_queueHandleClickPlaysNothing() {
            const q = createTemporaryObject(queueC, top)
            tryVerify(() => item(q, "queueHandle1") !== null && item(q, "queueHandle1").width > 0, Fixture.hangMs)
            const handle = item(q, "queueHandle1")
            mouseClick(handle)
            mousePress(handle, handle.width / 2, handle.height / 2)
            mouseMove(handle, handle.width / 2, handle.height / 2 + 2)
            mouseRelease(handle, handle.width / 2, handle.height / 2 + 2)
            compare(Fixture.playerCalls(), [])
        }

        function test_queueRowsAndCommands() {
            const q = createTemporaryObject(queueC, top)
            tryVerify(() => item(q, "queueRow0") !== null, Fixture.hangMs)
            compare(item(q, "queueCount").text, "9 songs")
            verify(item(q, "queueClear").visible)
            verify(!item(q, "queueEmpty").visible)
            mouseClick(item(q, "queueRow1"))
            compare(Fixture.playerCalls(), ["load 4 0 true"])
            tryCompare(item(q, "queueCount"), "text", "7 songs", Fixture.hangMs)
            // Repeat: Off, All, One.
            const rep = item(q, "repeatToggle")
            compare(rep.symbol, "repeat"); compare(rep.on, false)
            compare(findChild(rep, "queueToggleGlyph").size, 15)
            mouseClick(rep)
            compare(rep.symbol, "repeat"); compare(rep.on, true)
            mouseClick(rep)
            compare(rep.symbol, "repeat.1"); compare(rep.on, true)
            mouseClick(item(q, "queueClear"))
            tryCompare(item(q, "queueCount"), "text", "0 songs", Fixture.hangMs)
            verify(item(q, "queueEmpty").visible)
            verify(!item(q, "queueClear").visible)
        }

        function test_aLateMenuRemoveRemovesTheRowsOwnSong() {
            const q = createTemporaryObject(queueC, top)
            tryVerify(() => item(q, "queueRow2") !== null, Fixture.hangMs)
            const row = item(q, "queueRow2")
            const title = row.title
            mouseClick(row, 100, 30, Qt.RightButton)
            const menu = findChild(findChild(q, "queueRowMenu"), "actionsMenu")
            tryVerify(() => menu.opened, Fixture.hangMs)
            compare(menu.itemAt(0).symbol, "text.line.first.and.arrowtriangle.forward")
            compare(menu.itemAt(1).symbol, "trash")
            // The current song is removed while the menu is open: the next plays, every position moves up.
            Fixture.removeFromQueue(2)
            Fixture.clearPlayerCalls()
            menu.itemAt(1).triggered()
            compare(Fixture.playerCalls(), ["removeAt 4"])
            menu.close()
            for (let r = 0; r < q.queue.count; ++r)
                verify(item(q, "queueRow" + r) === null || item(q, "queueRow" + r).title !== title)
        }

        // A drag by a row's handle in the list's own coordinates: the row follows the finger.
        function dragHandle(q, row, dy) {
            const list = item(q, "queueList")
            const p = item(q, "queueHandle" + row).mapToItem(list, 22, 30)
            mousePress(list, p.x, p.y)
            mouseMove(list, p.x, p.y + (dy > 0 ? 12 : -12))
            mouseMove(list, p.x, p.y + dy)
            mouseRelease(list, p.x, p.y + dy)
        }

        function test_dragByTheHandleMovesOnce() {
            const q = createTemporaryObject(queueC, top)
            tryVerify(() => item(q, "queueHandle2") !== null, Fixture.hangMs)
            // The third row above the first.
            dragHandle(q, 2, -150)
            compare(Fixture.playerCalls(), ["move 5 3"])
            Fixture.setQueue(12, 2)
            Fixture.clearPlayerCalls()
            // Moved rows take their places on the next layout.
            tryVerify(() => item(q, "queueRow0") !== null && item(q, "queueRow0").y === 0, Fixture.hangMs)
            wait(50)
            // The first to destination 3.
            dragHandle(q, 0, 150)
            compare(Fixture.playerCalls(), ["move 3 5"])
        }

        function test_headerDragCloses() {
            const q = createTemporaryObject(queueC, top)
            const spy = createTemporaryObject(closeSpy, top, { target: q })
            mouseDrag(item(q, "queueHeader"), 100, 10, 0, 40)
            compare(spy.count, 0)
            mouseDrag(item(q, "queueHeader"), 100, 10, 0, -80)
            compare(spy.count, 0)
            mouseDrag(item(q, "queueHeader"), 100, 10, 0, 90)
            compare(spy.count, 1)
        }

        function test_miniPlayer() {
            Fixture.setNowPlaying({ buffering: true, playing: true, durationMs: 0, positionMs: 5000 })
            const m = createTemporaryObject(miniC, top).mini
            tryCompare(m, "wanted", true, Fixture.hangMs)
            compare(m.room, 66)
            compare(m.progress, 0)
            Fixture.setNowPlaying({ durationMs: 4000 })
            compare(m.progress, 1)
            // Buffering with play wanted: the spinner, and a tap still pauses.
            mouseClick(item(m, "miniPlayPause"))
            compare(Fixture.playerCalls(), ["pause"])
            const fwd = item(m, "miniForward")
            mouseClick(fwd)
            mousePress(fwd)
            tryVerify(() => Fixture.playerCalls().length > 2, Fixture.hangMs) // the hold acts while pressed
            mouseRelease(fwd)
            compare(Fixture.playerCalls(), ["pause", "next", "nextAlbum"])
            // Swipes: a short or downward one stays, a long upward one opens the screen.
            const card = item(m, "miniCard")
            mouseDrag(card, 150, 40, 0, -25)
            compare(rm.ui.nowPlayingOpen, false)
            mouseDrag(card, 150, 40, 0, 60)
            compare(rm.ui.nowPlayingOpen, false)
            mouseDrag(card, 150, 40, 0, -60)
            compare(rm.ui.nowPlayingOpen, true)
            rm.ui.nowPlayingOpen = false
            // A right click offers the playing song's actions and opens nothing.
            mouseClick(card, 150, 30, Qt.RightButton)
            let menu = null
            tryVerify(() => { menu = findChild(m, "actionsMenu"); return menu !== null && menu.opened }, Fixture.hangMs)
            verify(menu.count > 0)
            compare(menu.itemAt(0).title, "Play Next")
            menu.close()
            tryCompare(menu, "visible", false, Fixture.hangMs)
            compare(rm.ui.nowPlayingOpen, false)
            // Nothing current: no room taken.
            Fixture.setQueue(0, -1)
            compare(m.wanted, false)
            compare(m.room, 0)
        }

        function test_stepperStopsAtItsEnds() {
            const c = createTemporaryObject(stepperC, top, { value: 1 })
            const minus = item(c, "minus"), plus = item(c, "plus")
            mouseClick(minus)
            compare(c.value, 0)
            compare(c.valueText, "Off")
            mouseClick(minus)
            compare(c.value, 0)
            c.value = 49
            mouseClick(plus)
            compare(c.value, 50)
            mouseClick(plus)
            compare(c.value, 50)
            c.value = 12
            compare(c.valueText, "12 songs")
        }

        function test_lyricsShowEachState() {
            Fixture.setLyrics("synced")
            Fixture.setNowPlaying({ positionMs: 12100 })
            const l = createTemporaryObject(lyricsC, top)
            tryVerify(() => item(l, "lyricsLine1") !== null, Fixture.hangMs)
            tryCompare(l.lyrics, "at", 1, Fixture.hangMs)
            compare(item(l, "lyricsLine2").text, "\u266A")
            mouseClick(item(l, "lyricsLine3"))
            compare(Fixture.playerCalls(), ["seek 20000"])
            Fixture.setLyrics("wait")
            Fixture.setQueue(12, 3)
            tryVerify(() => item(l, "lyricsSpinner").visible, Fixture.hangMs)
            Fixture.setLyrics("none")
            Fixture.setQueue(12, 4)
            tryCompare(item(l, "lyricsMessage"), "text", "No lyrics found", Fixture.hangMs)
            Fixture.setLyrics("instrumental")
            Fixture.setQueue(12, 5)
            tryCompare(item(l, "lyricsMessage"), "text", "Instrumental", Fixture.hangMs)
            Fixture.setLyrics("none")
        }
    }
}
