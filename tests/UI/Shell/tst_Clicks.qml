import QtQuick
import QtQuick.Controls
import QtTest
import Quavora.Components
import Quavora.NowPlaying
import Quavora.Playlists
import Quavora.Settings
import Quavora.Shell
import QuavoraTest
import "../qml/ClickCheck.js" as ClickCheck

// Every kind of row, cell and card that holds a control: each control, clicked with real mouse events,
// runs its own click and nothing of the row around it.
Item {
    id: world
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }
    Component { id: editorC; StemEditorScreen { width: 390; height: 700 } }
    Component { id: mixerC; MixerPanel { width: 390; height: 520 } }
    Component {
        id: miniC
        Item {
            width: 390
            height: 200
            property alias mini: m
            MiniPlayer { id: m; width: 390 }
        }
    }
    Component { id: fieldC; FieldCell { width: 390; label: "Name"; placeholder: "Server" } }
    Component {
        id: stepperC
        StepperCell {
            width: 390
            title: "Columns"
            value: 2
            from: 0
            to: 4
            onStepped: (v) => value = v
        }
    }

    TestCase {
        name: "Clicks"
        when: windowShown

        function item(from, name) {
            if (!from)
                return null
            if (from.objectName === name && from.visible)
                return from
            const kids = from.children !== undefined ? from.children : [from.contentItem]
            for (let i = 0; i < kids.length; ++i) {
                const found = item(kids[i], name)
                if (found)
                    return found
            }
            return null
        }
        function clickEach(rowOf, after) {
            return ClickCheck.clickEachControl(this, ClickProbe, rowOf, after)
        }
        function stack(tab) { return findChild(root, "stack" + tab) }
        function open(tab, kind, texts, objectName) {
            root.ui.selectTab(tab)
            root.ui.setPathOf(tab, [])
            tryVerify(() => stack(tab) !== null && stack(tab).depth === 1, Fixture.hangMs)
            tryCompare(stack(tab), "busy", false, Fixture.hangMs)
            root.ui.push(root.ui.route(kind, texts))
            tryVerify(() => stack(tab).currentItem !== null && stack(tab).currentItem.objectName === objectName, Fixture.hangMs)
            tryCompare(stack(tab), "busy", false, Fixture.hangMs)
            return stack(tab).currentItem
        }
        function laidOut(row, name) {
            tryVerify(() => { const c = item(row, name); return c !== null && c.width > 0 }, Fixture.hangMs)
            return row
        }

        // An own preset of the stem editor: the minus and the handle, then with Delete showing the minus
        // and Delete; the row itself opens the preset.
        function test_stemEditorPresetRow() {
            const own = JSON.stringify([{ name: "Mine", mix: {} }])
            App.settings.presets = own
            App.settings.presetOrder = ""
            App.settings.hiddenPresets = ""
            App.settings.lockedPreset = ""
            const e = createTemporaryObject(editorC, world)
            tryVerify(() => item(e, "preset0") !== null && item(e, "preset0").custom, Fixture.hangMs)
            const rowOf = () => laidOut(item(e, "preset0"), "presetHandle0")
            compare(clickEach(rowOf, () => e.editor.disarm()).length, 2)
            compare(e.editor.sheet, null)
            const armedOf = () => {
                if (!item(e, "preset0").armed)
                    e.editor.arm(0)
                return laidOut(item(e, "preset0"), "confirmDelete0")
            }
            compare(clickEach(armedOf, () => {
                e.editor.disarm()
                App.settings.presets = own
                tryVerify(() => item(e, "preset0") !== null && item(e, "preset0").custom, Fixture.hangMs)
            }).length, 2)
            compare(e.editor.sheet, null)
        }

        // A parametric filter's row opens its page; its switch only turns it on or off. The preamp row:
        // its fader and its value.
        function test_filterRowsAndPreamp() {
            const list = open(8, Route.EqFilters, ["speaker"], "eqFiltersScreen")
            tryVerify(() => item(list, "filterRow0") !== null, Fixture.hangMs)
            clickEach(() => laidOut(item(list, "filterRow0"), "filterSwitch0"), () => list.filters.setFilterOn(0, true))
            compare(stack(8).depth, 2)
            clickEach(() => item(list, "preampFader").parent, () => root.ui.overlays.dismissPrompt())
            compare(stack(8).depth, 2)
        }

        // A stem's row of the mixer: its fader, mute and solo.
        function test_mixerStemRow() {
            Fixture.setSong("Stems", ["vocals", "drums"])
            const panel = createTemporaryObject(mixerC, world)
            waitForRendering(panel, Fixture.hangMs) // a new item: its first frame comes
            tryVerify(() => findChild(panel, "stem1") !== null && findChild(panel, "stem1").y > 0, Fixture.hangMs)
            compare(clickEach(() => findChild(panel, "stem0")).length, 3)
        }

        // The mini player's card opens the now-playing screen; its buttons play, pause and skip.
        function test_miniPlayerCard() {
            Fixture.setCurrent("song-1", "")
            Fixture.setNowPlaying({ playing: false, buffering: false, durationMs: 4000, positionMs: 0 })
            const mini = createTemporaryObject(miniC, world).mini
            tryCompare(mini, "wanted", true, Fixture.hangMs)
            const card = findChild(mini, "miniCard")
            tryVerify(() => Math.abs(card.y) < 0.5 && card.opacity > 0.99, Fixture.hangMs)
            waitForRendering(mini, Fixture.hangMs) // the card came in: its frame comes
            compare(clickEach(() => card).length, 2)
        }

        // The settings' rows with a control in them: a tab of the bar with its minus, a library section
        // with its switch.
        function test_settingsRows() {
            Fixture.setTabLayout("")
            const bar = open(8, Route.TabBar, [], "tabBarScreen")
            tryVerify(() => item(bar, "shown-Downloads") !== null, Fixture.hangMs)
            compare(clickEach(() => laidOut(item(bar, "shown-Downloads"), "removeButton"), () => Fixture.setTabLayout("")).length, 1)
            Fixture.store("libraryHidden", "")
            const layout = open(8, Route.LibraryLayout, [], "libraryLayoutScreen")
            let row = null
            tryVerify(() => (row = item(layout, "layout-On This Day")) !== null, Fixture.hangMs)
            waitForItemPolished(row.ListView.view)
            compare(clickEach(() => laidOut(item(layout, "layout-On This Day"), "switch"), () => Fixture.store("libraryHidden", "")).length, 1)
        }

        // A station swiped open: its Delete, not the row's play. The card of the station on the air: its
        // pause and stop.
        function test_webRadioRows() {
            Fixture.setStations(3, 1)
            const screen = open(0, Route.WebRadio, [], "webRadioScreen")
            tryCompare(screen.stations, "count", 3, Fixture.hangMs)
            const swiped = () => {
                let row = null
                tryVerify(() => { row = item(screen, "stationRow1"); return row !== null }, Fixture.hangMs)
                if (row.swipe.position !== -1) {
                    row.swipe.open(SwipeDelegate.Right)
                    tryCompare(row.swipe, "position", -1, Fixture.hangMs)
                }
                return row
            }
            const again = () => {
                Fixture.setStations(3, 1)
                tryVerify(() => screen.stations.count === 3 && screen.stations.onAir, Fixture.hangMs)
            }
            compare(clickEach(swiped, again).length, 1)
            compare(clickEach(() => laidOut(item(screen, "radioToggle").parent, "radioStop"), again).length, 2)
            root.ui.pop()
        }

        // A song of a playlist being edited: its minus takes the song out and nothing else; the row
        // between its buttons chooses it.
        function test_playlistEditRow() {
            Fixture.setLibrary("filled")
            Fixture.setTabLayout("Library,Playlists,Search,Settings")
            const page = open(5, Route.PlaylistPage, ["dpl1", "Sastone Mix"], "playlistScreen")
            tryVerify(() => page.page.ready, Fixture.hangMs)
            page.page.beginEdit()
            let list = null
            tryVerify(() => (list = item(page, "playlistEditList")) !== null && list.count === 13, Fixture.hangMs)
            list.currentIndex = 5
            compare(clickEach(() => laidOut(item(list, "editRow0"), "editRowBody0")),
                    ["deleteButton0 in editRow0", "editRowBody0 in editRow0"])
            compare(list.count, 12)
            compare(list.currentIndex, 0)
            Fixture.setTabLayout("")
        }

        // A labelled field: a click puts the caret in it.
        function test_fieldCell() {
            const cell = createTemporaryObject(fieldC, world)
            compare(clickEach(() => laidOut(cell, "field")).length, 1)
        }

        // A stepper's minus and plus.
        function test_stepperCell() {
            const cell = createTemporaryObject(stepperC, world)
            compare(clickEach(() => laidOut(cell, "plus")).length, 2)
        }
    }
}
