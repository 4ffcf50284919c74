import QtQuick
import QtTest
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The now-playing screen against the fake player: buttons, the bar's gesture, the speed menu, the
// karaoke button and the screen drag.
Item {
    id: top
    width: 390
    height: 844

    Component { id: screenC; NowPlayingScreen { width: 390; height: 844 } }
    Component { id: dismissSpy; SignalSpy { signalName: "dismissed" } }
    Component {
        id: buttonC
        TransportButton {
            property int taps: 0
            property int holds: 0
            symbol: "forward.fill"
            hasHold: true
            onTapped: taps++
            onHeld: holds++
        }
    }

    TestCase {
        name: "NowPlaying"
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
            Fixture.setCurrent("song-1", "")
            Fixture.setNowPlaying({ title: "Song One", artist: "Ann Arbor", durationMs: 205900, positionMs: 65900,
                                    master: 0.5, speed: 1.0, badge: "5 STEMS · OPUS 160", playing: false,
                                    karaoke: false, routeSymbol: "desktopcomputer", routeText: "Speakers" })
            Fixture.clearPlayerCalls()
        }

        function screen() {
            const s = createTemporaryObject(screenC, top)
            tryVerify(() => item(s, "waveArea") !== null && item(s, "waveArea").width > 0, Fixture.hangMs)
            return s
        }

        function test_holdButton() {
            const b = createTemporaryObject(buttonC, top)
            const mediums = Haptics.mediums
            mouseClick(b)
            compare(b.taps, 1)
            mousePress(b)
            tryCompare(b, "holds", 1, Fixture.hangMs)
            compare(Haptics.mediums, mediums + 1)
            mouseRelease(b)
            compare(b.taps, 1) // the release after a hold runs nothing
            compare(b.holds, 1)
        }

        function test_forwardTapAndHold() {
            const s = screen()
            const fwd = item(s, "transport-forward.fill")
            mouseClick(fwd)
            compare(Fixture.playerCalls(), ["next"])
            Fixture.clearPlayerCalls()
            mousePress(fwd)
            tryVerify(() => Fixture.playerCalls().length > 0, Fixture.hangMs) // the hold acts while pressed
            mouseRelease(fwd)
            compare(Fixture.playerCalls(), ["nextAlbum"])
        }

        function test_timesAndBadge() {
            const s = screen()
            compare(item(s, "elapsed").text, "1:05")
            compare(item(s, "remaining").text, "-2:20")
            compare(item(s, "badge").text, "5 STEMS · OPUS 160")
            verify(item(s, "badge").visible)
        }

        // The tick runs only while playing and shown: a pause made while the screen was hidden (a
        // station played meanwhile) still shows where the song stopped once the screen is back, and a
        // pause on screen shows where it stopped.
        function test_aPauseElsewhereShowsWhereTheSongStopped() {
            Fixture.setNowPlaying({ playing: true, positionMs: 3000 })
            const s = screen()
            tryCompare(item(s, "elapsed"), "text", "0:03", Fixture.hangMs)
            s.visible = false
            Fixture.setNowPlaying({ positionMs: 40000 })
            Fixture.setNowPlaying({ playing: false })
            s.visible = true
            compare(item(s, "elapsed").text, "0:40")
            compare(item(s, "remaining").text, "-2:45")
            verify(item(s, "waveform").fraction > 0.19)

            Fixture.setNowPlaying({ playing: true })
            Fixture.setNowPlaying({ positionMs: 52000 })
            Fixture.setNowPlaying({ playing: false })
            compare(item(s, "elapsed").text, "0:52")

            // Moved while paused and hidden (a seek from the desktop's controls): read on showing.
            s.visible = false
            Fixture.setNowPlaying({ positionMs: 61000 })
            s.visible = true
            compare(item(s, "elapsed").text, "1:01")
        }

        function test_verticalDragSetsMaster() {
            const s = screen()
            const area = item(s, "waveArea")
            const x = area.width / 2, y = area.height / 2
            mousePress(area, x, y)
            // 89 pt up from 50 %: 85.3 % (the mouse moves in whole points)
            for (let k = 1; k <= 8; ++k)
                mouseMove(area, x, y - Math.round(89 * k / 8), -1, Qt.LeftButton)
            verify(item(s, "levelReadout").visible)
            compare(item(s, "levelText").text, "85%")
            verify(!item(s, "badge").visible)
            mouseRelease(area, x, y - 89)
            const calls = Fixture.playerCalls()
            verify(calls.length > 1)
            verify(calls.every(c => c.startsWith("setMaster")), calls)
            verify(!item(s, "levelReadout").visible)
        }

        function test_horizontalDragSeeksOnceOnRelease() {
            const s = screen()
            const area = item(s, "waveArea")
            const y = area.height / 2
            mousePress(area, 10, y)
            for (let k = 1; k <= 10; ++k)
                mouseMove(area, 10 + (area.width - 10) * k / 10, y, -1, Qt.LeftButton)
            compare(Fixture.playerCalls(), [])
            compare(item(s, "elapsed").text, "3:25") // the times follow the finger
            mouseRelease(area, area.width, y)
            compare(Fixture.playerCalls(), ["seek 205900"])
        }

        function test_aCancelledPressNeverSeeks() {
            const s = screen()
            const area = item(s, "waveArea")
            const y = area.height / 2
            const cancelled = dismissSpy.createObject(top, { target: area, signalName: "canceled" })
            // A press, then the touch is taken away before it lifts (as when another item takes it). Hiding the
            // area takes its grab; disabling it does not in Qt 6.4.
            mousePress(area, area.width / 4, y)
            area.visible = false
            compare(cancelled.count, 1)
            area.visible = true
            mouseRelease(area, area.width / 4, y)
            compare(Fixture.playerCalls(), [])
            // A scrub taken away the same way seeks nowhere either.
            mousePress(area, 10, y)
            for (let k = 1; k <= 5; ++k)
                mouseMove(area, 10 + 20 * k, y, -1, Qt.LeftButton)
            area.visible = false
            compare(cancelled.count, 2)
            area.visible = true
            compare(Fixture.playerCalls(), [])
            compare(item(s, "elapsed").text, "1:05") // back to the player's position
        }

        function test_grabberDragMovesOnlyTheTranslate() {
            const s = screen()
            // The grabber moves with the screen: the finger is tracked in the screen's own points.
            waitForRendering(s, Fixture.hangMs)
            wait(100) // the first layout settles
            Fixture.watchGeometry(s)
            const before = Fixture.geometryChanges()
            mousePress(s, 195, 10)
            const dismissed = dismissSpy.createObject(top, { target: s })
            for (let k = 1; k <= 10; ++k)
                mouseMove(s, 195, 10 + 10 * k, 16, Qt.LeftButton)
            compare(s.drag.y, 100)
            verify(s.boost.running)
            compare(Fixture.geometryChanges(), before, Fixture.geometryChanged().slice(before)) // no item moved or resized
            compare(dismissed.count, 0)
            mouseRelease(s, 195, 110, Qt.LeftButton, Qt.NoModifier, 16)
            // Let go while moving at about 600 pt/s: the predicted end is past 300 pt.
            compare(dismissed.count, 1)
            dismissed.destroy()
        }

        function test_nothingPlaying() {
            Fixture.setCurrent("", "")
            const s = createTemporaryObject(screenC, top)
            verify(item(s, "nothingPlaying").visible)
            verify(!item(s, "controlsBlock").visible)
        }

        function test_bufferingShowsTheIndicatorAndStillPauses() {
            Fixture.setNowPlaying({ buffering: true, playing: true })
            const s = screen()
            verify(item(s, "buffering").visible)
            verify(!item(s, "playSymbol").visible)
            mouseClick(item(s, "playButton"))
            compare(Fixture.playerCalls(), ["pause"])
        }

        function test_speedMenu() {
            const s = screen()
            compare(item(s, "speedText").text, "1×")
            verify(findChild(s, "speedPopup") === null, "the menu is made on the first tap")
            mouseClick(item(s, "speedMenu"))
            const menu = findChild(s, "speedPopup")
            tryVerify(() => menu.opened, Fixture.hangMs)
            const two = findChild(menu, "speed-2")
            verify(two !== null)
            mouseClick(two)
            compare(Fixture.playerCalls(), ["setSpeed 2"])
            compare(item(s, "speedText").text, "2×")
        }

        function test_karaokeShowsLyricsThenBackToArt() {
            const s = screen()
            const k = item(s, "panel-music.mic")
            mouseClick(k)
            compare(Fixture.playerCalls(), ["setKaraoke true"])
            compare(s.panel, NpPanel.Lyrics)
            tryVerify(() => item(s, "lyricsPanel") !== null, Fixture.hangMs)
            mouseClick(k)
            compare(s.panel, NpPanel.Art)
            compare(Fixture.playerCalls(), ["setKaraoke true", "setKaraoke false"])
        }

        // The artwork and a panel trade places with a fade and a scale: the one leaving stays until it has
        // faded, then goes; the title row leaves with the artwork in the tall layout and comes back with it.
        function test_panelsTradePlacesWithAFade() {
            const s = screen()
            const art = item(s, "artSlot")
            const panels = item(s, "panels")
            const title = item(s, "titleRow")
            compare(art.opacity, 1)
            verify(!panels.visible)
            s.show(NpPanel.Queue)
            verify(art.item !== null)            // still there, on its way out
            verify(panels.visible)
            verify(panels.opacity < 1)
            tryVerify(() => panels.opacity === 1 && panels.scale === 1, Fixture.hangMs)
            tryVerify(() => art.item === null && !title.visible, Fixture.hangMs)
            verify(item(s, "panelSlot").item !== null)
            s.show(NpPanel.Queue)                // closes it again
            compare(s.panel, NpPanel.Art)
            verify(item(s, "panelSlot").item !== null)
            tryVerify(() => art.opacity === 1 && art.scale === 1 && title.opacity === 1, Fixture.hangMs)
            tryVerify(() => !panels.visible && item(s, "panelSlot").item === null, Fixture.hangMs)
        }

        function test_shuffleToggleHaptic() {
            const s = screen()
            const before = Haptics.selections
            mouseClick(item(s, "side-shuffle"))
            compare(Fixture.playerCalls(), ["toggleShuffle"])
            compare(Haptics.selections, before + 1)
        }

        // The cover breathes on its spring (response 0.45 s, damping 0.62), and a panel that takes over
        // from another comes in on the panels' spring (0.38 s, 0.88) rather than a fixed-time fade.
        function test_coverAndPanelsMoveOnTheirSprings() {
            const s = screen()
            const art = findChild(s, "artPanel")
            verify(art !== null)
            compare(art.springResponse, 0.45)
            compare(art.springDamping, 0.62)
            s.show(NpPanel.Mixer)
            tryVerify(() => findChild(s, "panelSlot").item !== null && findChild(s, "panels").opacity === 1, Fixture.hangMs)
            const enter = findChild(s, "panelEnter")
            verify(enter !== null)
            compare(enter.response, 0.38)
            compare(enter.dampingFraction, 0.88)
            s.show(NpPanel.Queue)
            tryVerify(() => findChild(s, "panelSlot").opacity < 1, Fixture.hangMs)
            tryCompare(findChild(s, "panelSlot"), "opacity", 1, Fixture.hangMs)
            compare(findChild(s, "panelSlot").scale, 1)
        }
    }
}
