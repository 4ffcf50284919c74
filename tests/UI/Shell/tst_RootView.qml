import QtQuick
import QtTest
import Quavora.Components
import Quavora.Shell
import QuavoraTest

Item {
    id: top
    width: 1200
    height: 800

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "RootView"
        when: windowShown

        function stack(tab) { return findChild(root, "stack" + tab) }
        // Repeater rows have no object parent, so findChild misses them: walk the items instead.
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
        function texts(kind) {
            // Kinds that carry values get some (records: key, title).
            switch (kind) {
            case Route.EqFilters: return ["speaker"]
            case Route.EqFilterPage: return ["speaker", "f1"]
            case Route.Server: case Route.GenrePage: case Route.StemPlaylistPage: return ["v1"]
            case Route.ArtistPage: case Route.AlbumPage: case Route.PlaylistPage: return ["v1", "Title"]
            default: return []
            }
        }
        function init() {
            top.width = 1200; top.height = 800
            Fixture.setCurrent("")
            for (let t = 0; t < 9; ++t)
                root.ui.setPathOf(t, [])
            root.ui.nowPlayingOpen = false
            root.ui.selectTab(0)
            tryVerify(() => stack(0) !== null && stack(0).depth === 1, Fixture.hangMs)
            // A closing cover still takes the input until its exit ends; it is made on its first opening.
            tryVerify(() => { const cover = findChild(root, "cover"); return cover === null || !cover.visible }, Fixture.hangMs)
            tryCompare(stack(0), "busy", false, Fixture.hangMs)
        }

        function test_everyRootAndRouteLoadsWithoutWarnings() {
            Fixture.clearWarnings()
            for (let t = 0; t < 9; ++t) {
                root.ui.selectTab(t)
                tryVerify(() => stack(t) !== null && stack(t).depth === 1, Fixture.hangMs, "tab " + t)
                verify(stack(t).currentItem.name !== "", "root of tab " + t + " names its screen")
            }
            root.ui.selectTab(0)
            for (let k = 0; k < 29; ++k) {
                root.ui.push(root.ui.route(k, texts(k)))
                tryCompare(stack(0), "depth", k + 2, Fixture.hangMs)
                compare(stack(0).currentItem.route.kind, k)
            }
            compare(stack(0).get(27, 0).detail, "AlbumPage · Title")
            compare(stack(0).get(Route.StemEditor + 1, 0).objectName, "stemEditor")
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }

        function test_depthFollowsThePath() {
            const s = stack(0)
            root.ui.push(root.ui.route(Route.Albums, []))
            root.ui.push(root.ui.route(Route.GenrePage, ["Jazz"]))
            tryCompare(s, "depth", 3, Fixture.hangMs)
            root.ui.pop()
            tryCompare(s, "depth", 2, Fixture.hangMs)
            compare(s.currentItem.route.kind, Route.Albums)
            root.ui.push(root.ui.route(Route.Songs, []))
            tryCompare(s, "depth", 3, Fixture.hangMs)
            root.ui.selectTab(0)          // re-tap: back to the root
            tryCompare(s, "depth", 1, Fixture.hangMs)
            root.ui.selectTab(6)
            root.ui.showInLibrary(root.ui.route(Route.Artists, []))
            compare(root.ui.tab, 0)
            tryCompare(s, "depth", 2, Fixture.hangMs)
            root.ui.showInLibrary(root.ui.route(Route.Artists, []))
            tryCompare(s, "depth", 3, Fixture.hangMs)
            compare(s.depth - 1, root.ui.depth(0))
        }

        function test_barTapsReachTheNavigationState() {
            const bar = findChild(root, "tabBar")
            root.ui.push(root.ui.route(Route.Albums, []))
            tryCompare(stack(0), "depth", 2, Fixture.hangMs)
            mouseClick(item(bar, "barItem2"))       // Search in the default bar
            tryCompare(root.ui, "tab", 6, Fixture.hangMs)
            compare(bar.currentIndex, 2)
            mouseClick(item(bar, "barItem0"))       // back to Library: its path is kept
            tryCompare(root.ui, "tab", 0, Fixture.hangMs)
            compare(stack(0).depth, 2)
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(item(bar, "barItem0"))       // a second tap on the current tab pops to the root
            tryCompare(stack(0), "depth", 1, Fixture.hangMs)
            compare(bar.currentIndex, 0)
        }

        function test_stacksSurviveTabSwitches() {
            root.ui.push(root.ui.route(Route.Albums, []))
            tryCompare(stack(0), "depth", 2, Fixture.hangMs)
            const page = stack(0).currentItem
            root.ui.selectTab(5)
            tryVerify(() => stack(5) !== null, Fixture.hangMs)
            root.ui.push(root.ui.route(Route.PlaylistPage, ["p", "Mix"]))
            tryCompare(stack(5), "depth", 2, Fixture.hangMs)
            root.ui.selectTab(0)
            compare(stack(0).currentItem, page)
            compare(stack(5).depth, 2)
        }

        // A tab chosen again tells its stack once per return; neither its first showing nor a second
        // tap on the tab on show is a return.
        function test_aTabReturnTellsItsStack() {
            root.ui.selectTab(5)
            tryVerify(() => stack(5) !== null, Fixture.hangMs)
            const returns = createTemporaryObject(spyComponent, top, { target: stack(5), signalName: "topReshown" })
            root.ui.selectTab(5)
            compare(returns.count, 0)
            root.ui.selectTab(0)
            compare(returns.count, 0)
            root.ui.selectTab(5)
            tryCompare(returns, "count", 1, Fixture.hangMs)
            root.ui.selectTab(6)
            root.ui.selectTab(5)
            tryCompare(returns, "count", 2, Fixture.hangMs)
            returns.target = null // a spy's connection outlives the spy
        }

        function test_wideAndNarrowToggleSplitKeepingThePage() {
            root.ui.push(root.ui.route(Route.Albums, []))
            tryCompare(stack(0), "depth", 2, Fixture.hangMs)
            const page = stack(0).currentItem
            tryCompare(root.ui, "split", true, Fixture.hangMs)
            tryVerify(() => findChild(root, "nowPlayingDocked") !== null, Fixture.hangMs) // loaded after the panes
            top.width = 430; top.height = 932
            tryCompare(root.ui, "split", false, Fixture.hangMs)
            compare(stack(0).currentItem, page)
            compare(stack(0).width, 430)
            top.width = 1200; top.height = 800
            tryCompare(root.ui, "split", true, Fixture.hangMs)
            compare(stack(0).currentItem, page)
            verify(stack(0).width < 600)
        }

        function test_miniPlayerOnlyUnsplitWithACurrentItem() {
            const mini = () => findChild(findChild(root, "tabPage0"), "miniPlayer")
            top.width = 430; top.height = 932
            tryCompare(root.ui, "split", false, Fixture.hangMs)
            // Made when something is first current.
            if (mini() !== null)
                compare(mini().wanted, false)
            Fixture.setCurrent("song-1")
            tryVerify(() => mini() !== null && mini().wanted, Fixture.hangMs)
            compare(mini().room, 66)
            top.width = 1200; top.height = 800
            tryCompare(root.ui, "split", true, Fixture.hangMs)
            compare(mini().wanted, false)
            compare(mini().room, 0)
        }

        function test_coverOpensAndAnyCloseWritesFalse() {
            top.width = 430; top.height = 932
            tryCompare(root.ui, "split", false, Fixture.hangMs)
            root.ui.openNowPlaying()
            const cover = findChild(root, "cover")
            tryCompare(cover, "opened", true, Fixture.hangMs)
            compare(root.ui.overlays.level, 1)
            keyClick(Qt.Key_Escape)
            tryCompare(root.ui, "nowPlayingOpen", false, Fixture.hangMs)
            compare(root.ui.overlays.level, 0)
        }

        function test_aToastRaisedInTheCoverStaysAfterItCloses() {
            top.width = 430; top.height = 932
            tryCompare(root.ui, "split", false, Fixture.hangMs)
            root.ui.openNowPlaying()
            tryCompare(findChild(root, "cover"), "opened", true, Fixture.hangMs)
            Fixture.report("Saved to your library")
            const inCover = findChild(root, "toast1")
            const atRoot = findChild(root, "toast0")
            tryCompare(inCover, "shown", true, Fixture.hangMs)
            compare(atRoot.shown, false)
            root.ui.nowPlayingOpen = false
            tryCompare(atRoot, "shown", true, Fixture.hangMs)
            compare(inCover.shown, false)
            compare(findChild(atRoot, "toastText").text, "Saved to your library")
        }

        function test_clickPassesThroughAToast() {
            top.width = 430; top.height = 932
            tryCompare(root.ui, "split", false, Fixture.hangMs)
            // Content over the whole window, under the overlay layer the toast lives on.
            const probe = createTemporaryObject(probeComponent, top)
            Fixture.report("Hello there")
            const toast = findChild(root, "toast0")
            tryCompare(toast, "shown", true, Fixture.hangMs)
            tryCompare(toast, "opacity", 1, Fixture.hangMs)
            const c = toast.mapToItem(top, toast.width / 2, toast.height / 2)
            mouseClick(top, c.x, c.y)
            tryCompare(probe, "taps", 1, Fixture.hangMs)
        }

        Component {
            id: probeComponent
            Item {
                property int taps: 0
                anchors.fill: parent
                z: 100
                TapHandler { onTapped: parent.taps += 1 }
            }
        }

        function test_twoEqualMessagesAreTwoToasts() {
            const spy = createTemporaryObject(spyComponent, top, { target: root.ui.overlays, signalName: "hudChanged" })
            Fixture.report("Same words")
            Fixture.report("Same words")
            compare(spy.count, 2)
            // The toasts change the hud again when they time out, after the spy is gone.
            spy.target = null
        }

        Component { id: spyComponent; SignalSpy {} }
    }
}
