import QtQuick
import QtTest
import Quavora.Components
import Quavora.NowPlaying
import Quavora.Shell
import QuavoraTest

// A hand on the whole window: every item a press can land on, read from the screen as it is, pressed
// through the window's own delivery, once still and once moving 3 px before the release. Each press runs
// its own click and nothing else; nothing beneath an overlay acts, and a press on an overlay's dimmed
// rest only clears it. One press per kind of control and window size: a list's rows are one kind.
Item {
    id: top
    width: 1200
    height: 800

    RootView { id: root; anchors.fill: parent }
    // Holds nothing: a press "inside" it is none, so everything that runs counts.
    Item { id: nowhere }

    TestCase {
        name: "Presses"
        when: windowShown

        // What settle() puts back before each press: the tab and its path, the cover and its panel, the
        // deck and its page.
        property var scene: null
        property var seen: ({})
        property var retried: ({})
        property var problems: []
        property int presses: 0

        function stack(tab) { return findChild(root, "stack" + tab) }
        function cover() { return findChild(root, "cover") }
        function coverScreen() {
            const slot = findChild(root, "coverScreen")
            return slot ? slot.item : null
        }
        function texts(kind) {
            switch (kind) {
            case Route.EqFilters: return ["speaker"]
            case Route.EqFilterPage: return ["speaker", "f1"]
            case Route.Server: return ["new-plex"]
            case Route.GenrePage: return ["Jazz"]
            case Route.StemPlaylistPage: return ["none"]
            case Route.ArtistPage: return ["ar1", "Artist"]
            case Route.AlbumPage: return ["dal1", "Album"]
            case Route.PlaylistPage: return ["dpl1", "Mix"]
            default: return []
            }
        }
        function samePath(a, b) {
            if (a.length !== b.length)
                return false
            for (let i = 0; i < a.length; ++i)
                if (!root.ui.sameRoute(a[i], b[i]))
                    return false
            return true
        }

        function settle() {
            const keep = scene.cover ? cover() : null
            if (ClickProbe.popupsShown(root, keep)) {
                ClickProbe.closePopups(root, keep)
                tryVerify(() => !ClickProbe.popupsShown(root, keep), Fixture.hangMs, "the popups close")
            }
            const o = root.ui.overlays
            o.dismissActions()
            o.dismissConfirm()
            o.dismissPrompt()
            o.dismissAddToPlaylist()
            if (root.ui.nowPlayingOpen !== scene.cover) {
                root.ui.nowPlayingOpen = scene.cover
                tryVerify(() => cover() !== null && cover().opened === scene.cover
                          && (scene.cover || !cover().visible), Fixture.hangMs, "the cover follows")
            }
            if (root.ui.tab !== scene.tab || !samePath(root.ui.pathOf(scene.tab), scene.path)) {
                if (root.ui.tab !== scene.tab || root.ui.deck)
                    root.ui.selectTab(scene.tab) // again on the same tab: back to its root
                root.ui.setPathOf(scene.tab, scene.path)
                tryVerify(() => stack(scene.tab) !== null && stack(scene.tab).depth === scene.path.length + 1
                          && !stack(scene.tab).busy, Fixture.hangMs, "the path comes back")
            }
            if (scene.deck !== undefined) {
                root.ui.showDeckPage(scene.deck)
                tryVerify(() => root.ui.deck, Fixture.hangMs, "the deck shows")
            }
            if (scene.panel !== undefined) {
                tryVerify(() => coverScreen() !== null, Fixture.hangMs)
                if (coverScreen().panel !== scene.panel)
                    coverScreen().panel = scene.panel
            }
            tryVerify(() => ClickProbe.still(root), Fixture.hangMs, "the lists come to rest")
        }

        // Presses each kind of target not pressed yet, still and moved, putting the scene back before each.
        function sweep(label, check) {
            for (let round = 0; round < 500; ++round) {
                settle()
                if (scene.open)
                    scene.open()
                let target = null
                let move = 0
                const all = ClickProbe.targets(root)
                for (let i = 0; i < all.length && target === null; ++i) {
                    for (const m of [0, 3]) {
                        if (!seen[all[i].key + m]) {
                            target = all[i]
                            move = m
                            break
                        }
                    }
                }
                if (target === null)
                    return
                // Pressed only where it stays: what is still being laid out or moving is read again.
                if (!ClickProbe.targets(root).some(t => t.item === target.item && t.x === target.x && t.y === target.y))
                    continue
                seen[target.key + move] = true
                const name = label + ": " + ClickProbe.describe(target.item) + (move > 0 ? " moved 3 px" : "")
                const plays = Fixture.plays()
                const calls = Fixture.playerCalls().length
                const ran = ClickProbe.press(target.item, target.x, target.y, move)
                ++presses
                // A click lost to something still settling (an animation the screen started) is pressed
                // again, twice at most; a control that never runs fails every time.
                if (target.runs && ran.inside === 0 && ran.outside.length === 0 && (retried[target.key + move] || 0) < 2) {
                    retried[target.key + move] = (retried[target.key + move] || 0) + 1
                    delete seen[target.key + move]
                    continue
                }
                if (target.runs && ran.inside === 0)
                    problems.push(name + " ran nothing")
                if (ran.outside.length > 0)
                    problems.push(name + " also ran " + ran.outside.join(", "))
                if (check)
                    check(name, plays, calls)
            }
            problems.push(label + ": no end of targets")
        }

        function begin(width, height) {
            top.width = width
            top.height = height
            problems = []
            Fixture.setLibrary("filled")
            Fixture.setTabLayout("")
            Fixture.setQueue(8, 2)
            Fixture.setSong("Stems", ["vocals", "drums", "bass"])
            Fixture.setLyrics("synced")
            Fixture.setNowPlaying({ playing: false, durationMs: 200000, positionMs: 1000 })
            tryCompare(root.ui, "split", width > 1000, Fixture.hangMs)
        }
        function end(what) {
            console.log(what + ": " + presses + " presses")
            for (const p of problems)
                console.log("  " + p)
            compare(problems.join("\n"), "")
        }

        function everyRoute() {
            for (let t = 0; t < 9; ++t) {
                scene = { tab: t, path: [], cover: false }
                sweep(top.width + " wide, tab " + t)
            }
            for (let k = 0; k < 29; ++k) {
                scene = { tab: 0, path: [root.ui.route(k, texts(k))], cover: false }
                sweep(top.width + " wide, route " + k)
            }
        }

        // The wide window (two panes, the docked screen and the deck), then the narrow one (the mini
        // player, the cover and its panels): every route in both; a kind pressed in the wide window is
        // not pressed again in the narrow one.
        function test_window() {
            seen = {}
            retried = {}
            begin(1200, 800)
            everyRoute()
            for (const page of [DeckPage.Stems, DeckPage.Lyrics, DeckPage.Queue, DeckPage.Eq]) {
                scene = { tab: 0, path: [], cover: false, deck: page }
                sweep("wide, deck " + page)
            }
            root.ui.deck = false
            const wide = problems
            begin(430, 900)
            problems = wide
            for (const panel of [NpPanel.Art, NpPanel.Mixer, NpPanel.Queue, NpPanel.Lyrics]) {
                scene = { tab: 0, path: [], cover: true, panel: panel }
                sweep("narrow, now playing " + panel)
            }
            everyRoute()
            end("window")
        }

        // Each kind of overlay over a list of songs: its controls run their own click and nothing
        // beneath; a press on the dimmed rest over a song clears it and runs nothing.
        function overlays(width, height) {
            seen = {}
            retried = {}
            begin(width, height)
            Fixture.servePlex(["Road Trip", "Focus"])
            Fixture.addStemPlaylist("Stem Set", 2)
            scene = { tab: 0, path: [root.ui.route(Route.Songs, [])], cover: false }
            settle()
            // A song near the top: under the dim of every overlay.
            const under = ClickProbe.targets(root).filter(t => t.key.startsWith("TrackRow") && t.y < 300)
            verify(under.length > 0, "songs to press under the overlays")
            const o = root.ui.overlays
            const kinds = [
                { name: "action sheet", open: () => Fixture.showActions("Song", ["Play Next", "Add to Queue"]),
                  shown: () => o.actions.active, popup: "actionSheet" },
                { name: "confirmation", open: () => Fixture.showConfirm("Remove Download?", "Remove", true),
                  shown: () => o.confirm.active, popup: "confirmDialog" },
                { name: "prompt", open: () => Fixture.showPrompt("Rename", "Old Name"),
                  shown: () => o.prompt.active, popup: "promptDialog" },
                { name: "add to playlist", open: () => Fixture.showAddToPlaylistSongs(1),
                  shown: () => o.addToPlaylist.active, popup: "addToPlaylist" },
            ]
            for (const kind of kinds) {
                const open = () => {
                    kind.open()
                    tryVerify(() => findChild(root, kind.popup) !== null && findChild(root, kind.popup).opened,
                              Fixture.hangMs, kind.name + " opens")
                    const sheet = findChild(root, "addToPlaylistSheet")
                    if (sheet)
                        tryVerify(() => !sheet.model.loading, Fixture.hangMs, "the playlists load")
                }
                scene.open = open
                sweep(kind.name, (name, plays, calls) => {
                    if (Fixture.plays() !== plays)
                        problems.push(name + " played songs")
                    if (Fixture.playerCalls().length !== calls)
                        problems.push(name + " called the player: " + Fixture.playerCalls().slice(calls).join(", "))
                })
                scene.open = undefined
                for (const song of under.slice(0, 1)) {
                    for (const move of [0, 3]) {
                        settle()
                        open()
                        const plays = Fixture.plays()
                        const ran = ClickProbe.press(nowhere, song.x, song.y, move)
                        ++presses
                        const name = kind.name + ": the dim over a song" + (move > 0 ? " moved 3 px" : "")
                        if (ran.outside.length > 0)
                            problems.push(name + " ran " + ran.outside.join(", "))
                        if (Fixture.plays() !== plays)
                            problems.push(name + " played songs")
                        tryVerify(() => !kind.shown(), Fixture.hangMs, name + " clears it")
                    }
                }
            }
        }

        // In the wide window the action sheet is narrower than the window: a press on the dim beside it
        // clears it too, and runs nothing beneath.
        function test_dimBesideAWideSheetClearsIt() {
            begin(1200, 800)
            Fixture.servePlex(["Road Trip", "Focus"])
            scene = { tab: 0, path: [root.ui.route(Route.Songs, [])], cover: false }
            settle()
            const o = root.ui.overlays
            for (const move of [0, 3]) {
                Fixture.showActions("Song", ["Play Next", "Add to Queue"])
                tryVerify(() => findChild(root, "actionSheet") !== null && findChild(root, "actionSheet").opened,
                          Fixture.hangMs, "the sheet opens")
                const sheet = findChild(root, "actionSheet")
                const plays = Fixture.plays()
                const ran = ClickProbe.press(nowhere, sheet.x / 2, root.height - 40, move)
                const others = ran.outside.filter(n => !n.startsWith("sheetDim")) // the dim's own clearing
                compare(others.length, 0, "ran " + others.join(", "))
                compare(Fixture.plays(), plays)
                tryVerify(() => !o.actions.active, Fixture.hangMs, "a press beside the sheet clears it")
                settle()
            }
            end("dim beside a wide sheet")
        }

        function test_overlays() {
            overlays(430, 900)
            end("overlays")
        }
    }
}
