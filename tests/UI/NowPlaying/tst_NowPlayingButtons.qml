import QtQuick
import QtTest
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The now-playing screen's buttons with a navigation state of its own: the docked form opening the
// deck's pages, the output button, the mixer button's light, the queue handle's swipes, hidden buttons
// leaving the row, and the artist line.
Item {
    id: top
    width: 390
    height: 844

    RootModel { id: rm; window: top.Window.window }
    Component { id: fullC; NowPlayingScreen { width: 390; height: 844 } }
    Component { id: dockedC; NowPlayingScreen { docked: true; width: 390; height: 844 } }
    Component { id: blockC; ControlsBlock { y: 400; width: 390; height: implicitHeight } }
    Component { id: panelSpy; SignalSpy { signalName: "showPanel" } }

    TestCase {
        name: "NowPlayingButtons"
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
            Fixture.setNowPlaying({ title: "Song One", artist: "Ann Arbor", artistKey: "ar-1", playing: false,
                                    karaoke: false, routeSymbol: "hifispeaker", routeText: "Speakers" })
            App.settings.hiddenNowPlaying = ""
            App.settings.swipeUpQueue = true
            rm.ui.setSplit(false)
            rm.ui.deck = false
            for (let t = 0; t < 9; ++t)
                rm.ui.setPathOf(t, [])
            rm.ui.selectTab(0)
            Fixture.clearPlayerCalls()
        }

        function screen(component) {
            const s = createTemporaryObject(component, top)
            tryVerify(() => item(s, "buttonRow") !== null && item(s, "buttonRow").width > 0, Fixture.hangMs)
            // The controls' column is laid out on a frame: taps land where it draws.
            waitForRendering(s, Fixture.hangMs)
            const row = item(s, "titleRow")
            tryVerify(() => item(s, "progressVolumeBar").y >= row.y + row.height, Fixture.hangMs)
            return s
        }

        function test_dockedButtonsOpenTheDeck() {
            rm.ui.setSplit(true)
            tryCompare(rm.ui, "hasDeckTab", true, Fixture.hangMs)
            const s = screen(dockedC)
            verify(!item(s, "queueHandle").visible) // no queue handle docked
            verify(!item(s, "grabber").visible)
            const mixer = item(s, "panel-slider.vertical.3")
            verify(!mixer.on)
            mouseClick(mixer)
            compare(s.panel, NpPanel.Art) // the docked screen keeps its artwork
            verify(rm.ui.deck)
            compare(rm.ui.deckPage, DeckPage.Stems)
            tryCompare(mixer, "on", true, Fixture.hangMs)
            mouseClick(item(s, "routeButton"))
            compare(rm.ui.deckPage, DeckPage.Eq)
            verify(!mixer.on)
            compare(rm.ui.depth(8), 0) // nothing pushed on Settings
        }

        function test_routeButtonFullScreenOpensTheEqualiser() {
            rm.ui.nowPlayingOpen = true
            const s = screen(fullC)
            mouseClick(item(s, "routeButton"))
            compare(rm.ui.tab, 8) // Settings
            compare(rm.ui.depth(8), 1)
            compare(rm.ui.pathOf(8)[0].kind, Route.Eq)
            verify(!rm.ui.nowPlayingOpen)
            verify(!rm.ui.deck)
        }

        function test_mixerToggleFullScreen() {
            const s = screen(fullC)
            const mixer = item(s, "panel-slider.vertical.3")
            mouseClick(mixer)
            compare(s.panel, NpPanel.Mixer)
            verify(mixer.on)
            verify(!rm.ui.deck)
            mouseClick(mixer)
            compare(s.panel, NpPanel.Art)
            verify(!mixer.on)
        }

        function swipe(target, dx, dy) {
            const x = target.width / 2, y = target.height / 2
            mousePress(target, x, y)
            for (let k = 1; k <= 8; ++k)
                mouseMove(target, x + dx * k / 8, y + dy * k / 8, 16, Qt.LeftButton)
            mouseRelease(target, x + dx, y + dy, Qt.LeftButton, Qt.NoModifier, 16)
        }

        // The handle alone (the whole screen's own drag also opens the queue by a swipe up): up
        // opens the queue, down closes it, each past 50 pt and more up-down than sideways.
        function test_queueHandleSwipes() {
            const block = createTemporaryObject(blockC, top)
            const spy = createTemporaryObject(panelSpy, top, { target: block })
            const handle = item(block, "queueHandle")
            tryVerify(() => handle.width > 0, Fixture.hangMs)
            waitForRendering(block, Fixture.hangMs)
            swipe(handle, 0, -40) // too short
            compare(spy.count, 0)
            swipe(handle, 80, -70) // more sideways than up
            compare(spy.count, 0)
            swipe(handle, 0, -80)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], NpPanel.Queue)
            block.panel = NpPanel.Queue
            swipe(handle, 0, -80) // up while open
            compare(spy.count, 1)
            swipe(handle, 0, 80)
            compare(spy.count, 2)
            block.panel = NpPanel.Art
            App.settings.swipeUpQueue = false
            swipe(handle, 0, -80)
            compare(spy.count, 2)
        }

        // A hidden button leaves the row: the next one takes its place, no gap stays behind.
        function test_hiddenButtonsLeaveTheRow() {
            const s = screen(fullC)
            const row = item(s, "buttonRow")
            const mixer = item(s, "panel-slider.vertical.3")
            const speed = item(s, "speedMenu")
            const route = item(s, "routeButton")
            const output = item(s, "outputIcon").parent
            const karaoke = item(s, "panel-music.mic")
            compare(speed.x, mixer.width + 8)
            compare(karaoke.x + karaoke.width, row.width)

            App.settings.hiddenNowPlaying = "Mixer"
            tryVerify(() => !mixer.visible, Fixture.hangMs)
            compare(speed.x, 0)
            compare(route.x, speed.width + 8)

            App.settings.hiddenNowPlaying = "Mixer,Speed"
            tryVerify(() => !speed.visible, Fixture.hangMs)
            compare(route.x, 0)

            App.settings.hiddenNowPlaying = "Karaoke"
            tryVerify(() => !karaoke.visible, Fixture.hangMs)
            compare(output.x + output.width, row.width)
            compare(route.x + route.width, output.x - 8)

            App.settings.hiddenNowPlaying = "AirPlay,Karaoke"
            tryVerify(() => !output.visible, Fixture.hangMs)
            compare(route.x + route.width, row.width)

            App.settings.hiddenNowPlaying = "AirPlay,Karaoke,Mixer,Route,Speed"
            tryVerify(() => !route.visible, Fixture.hangMs)
            for (const b of [mixer, speed, route, output, karaoke])
                verify(!b.visible)
            compare(row.height, 48) // the row keeps its height, empty
        }

        function test_artistTapOpensTheArtistInTheLibrary() {
            rm.ui.nowPlayingOpen = true
            const s = screen(fullC)
            const a = item(s, "artist")
            mouseClick(a)
            compare(rm.ui.tab, 0)
            compare(rm.ui.depth(0), 1)
            const r = rm.ui.pathOf(0)[0]
            compare(r.kind, Route.ArtistPage)
            compare(r.label, "ArtistPage \u00B7 Ann Arbor")
            verify(!rm.ui.nowPlayingOpen)

            // A song without an artist key: the line opens nothing.
            Fixture.setNowPlaying({ artistKey: "" })
            rm.ui.setPathOf(0, [])
            mouseClick(item(s, "artist"))
            compare(rm.ui.depth(0), 0)
        }
    }
}
