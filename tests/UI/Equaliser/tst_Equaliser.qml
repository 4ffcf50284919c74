import QtQuick
import QtTest
import Quavora.Components
import Quavora.NowPlaying
import Quavora.Shell
import QuavoraTest

Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }
    Component { id: deckEqC; DeckEqPanel { width: 390; height: 420 } }

    TestCase {
        name: "Equaliser"
        when: windowShown

        function stack() { return findChild(root, "stack8") }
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
        function open(kind, texts, objectName) {
            root.ui.push(root.ui.route(kind, texts))
            tryVerify(() => stack().currentItem !== null && stack().currentItem.objectName === objectName, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            return stack().currentItem
        }
        function init() {
            root.ui.selectTab(8)
            root.ui.setPathOf(8, [])
            tryVerify(() => stack() !== null && stack().depth === 1, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
        }

        // The deck's profile menu: preset names from data shown as they are ("R&B", not a mnemonic), and
        // the menu inside the window wherever its button sits.
        function test_deckProfileMenuShowsNamesWholeInsideTheWindow() {
            for (const at of [0, top.height - 420]) {
                const panel = createTemporaryObject(deckEqC, top, { y: at })
                const button = findChild(panel, "deckProfileMenu")
                tryVerify(() => button.visible, Fixture.hangMs)
                mouseClick(button)
                const menu = findChild(panel, "deckProfileMenuPopup")
                tryVerify(() => menu.opened, Fixture.hangMs)
                let rnb = null
                for (let i = 0; i < menu.count; ++i)
                    if (menu.itemAt(i) && menu.itemAt(i).label === "R&B")
                        rnb = menu.itemAt(i)
                verify(rnb !== null)
                compare(rnb.contentItem.text, "R&B")
                compare(rnb.contentItem.textFormat, Text.PlainText)
                const corner = menu.background.mapToItem(top, 0, 0)
                verify(corner.y >= 0, "top at " + corner.y)
                verify(corner.y + menu.height <= top.height, "bottom at " + (corner.y + menu.height))
                menu.close()
                tryVerify(() => !menu.visible, Fixture.hangMs)
            }
        }

        function test_bandDragSetsTenthsAndWritesOnce() {
            Fixture.clearWarnings()
            const screen = open(Route.Eq, [], "eqScreen")
            const slider = item(screen, "slider3")
            verify(slider !== null)
            fuzzyCompare(Fixture.eqGain(3), 2.5, 0.001)
            tryVerify(() => !Fixture.eqSavePending(), Fixture.hangMs) // earlier changes are written
            const before = Fixture.eqWrites()
            // Three seconds of dragging upwards in small steps.
            const x = slider.width / 2, y = slider.knobY()
            mousePress(slider, x, y)
            for (let i = 1; i <= 60; ++i) {
                mouseMove(slider, x, y - i / 3, 50, Qt.LeftButton)
            }
            mouseRelease(slider, x, y - 20)
            // 20 pt over a travel of height - 24 pt.
            const expected = Math.round((2.5 / 12 + 2 * 20 / (slider.height - 24)) * 120) / 10
            fuzzyCompare(Fixture.eqGain(3), expected, 0.11)
            const g = Fixture.eqGain(3)
            fuzzyCompare(g * 10, Math.round(g * 10), 0.001)
            tryCompare(item(screen, "band3").children[0], "text", "+" + g.toFixed(1), Fixture.hangMs)
            tryVerify(() => !Fixture.eqSavePending(), Fixture.hangMs)
            compare(Fixture.eqWrites(), before + 1)
            // A double click resets the band.
            mouseDoubleClickSequence(slider, x, slider.knobY())
            tryVerify(() => Fixture.eqGain(3) === 0, Fixture.hangMs)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }

        function test_handleTapOpensTheEditorAndDragMovesIt() {
            Fixture.clearWarnings()
            const list = open(Route.EqFilters, ["speaker"], "eqFiltersScreen")
            const curve = item(list, "filtersCurve")
            tryVerify(() => curve.handles().length === 3, Fixture.hangMs)
            const h = curve.handles()[0]
            mouseClick(curve, Math.min(curve.width - 1, h.x + 39), h.y)
            tryCompare(stack(), "depth", 3, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            const page = stack().currentItem
            compare(page.objectName, "eqFilterPage")
            compare(page.route.texts[1], "f1")
            compare(page.heading, "1. Peak")
            const pageCurve = item(page, "filterCurve")
            mousePress(pageCurve, pageCurve.width * 0.25, 0)
            mouseMove(pageCurve, pageCurve.width * 0.5, -10, 20, Qt.LeftButton)
            mouseRelease(pageCurve, pageCurve.width * 0.5, -10)
            // The middle of the log axis is 632.5 Hz, three figures: 632 Hz; above the top edge +18 dB.
            tryVerify(() => Math.abs(Fixture.eqFilterFreq(0) - 632) < 0.01, Fixture.hangMs, "freq " + Fixture.eqFilterFreq(0))
            compare(Fixture.eqFilterGain(0), 18)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }

        // A filter's switch turns it off and opens nothing; a tap on the row beside it opens its page.
        function test_filterSwitchOnlySwitches() {
            const list = open(Route.EqFilters, ["speaker"], "eqFiltersScreen")
            let toggle = null
            tryVerify(() => { toggle = item(list, "filterSwitch0"); return toggle !== null && toggle.width > 0 }, Fixture.hangMs)
            waitForRendering(list, Fixture.hangMs)
            verify(toggle.checked)
            mouseClick(toggle)
            tryVerify(() => !item(list, "filterSwitch0").checked, Fixture.hangMs)
            compare(stack().depth, 2)
            compare(stack().currentItem, list)
            list.filters.setFilterOn(0, true)
            mouseClick(item(list, "filterRow0"), 40, item(list, "filterRow0").height / 2)
            tryCompare(stack(), "depth", 3, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            compare(stack().currentItem.objectName, "eqFilterPage")
        }

        function test_pasteReplacesTheFilters() {
            const list = open(Route.EqFilters, ["speaker"], "eqFiltersScreen")
            Fixture.setClipboard("Preamp: -3 dB\nFilter 1: ON PK Fc 500 Hz Gain 2 dB Q 1\n")
            mouseClick(item(list, "apoButton"))
            tryVerify(() => root.ui.overlays.actions.active, Fixture.hangMs)
            compare(root.ui.overlays.actions.title, "Equalizer APO")
            root.ui.overlays.chooseAction(0)
            tryVerify(() => root.ui.overlays.confirm.active, Fixture.hangMs)
            compare(root.ui.overlays.confirm.message,
                    "Loads 1 filter and preamp \u22123.0 dB into \u201cSmall Speaker Tune\u201d, replacing its 3 filters.")
            root.ui.overlays.acceptConfirm()
            tryVerify(() => Fixture.eqFilterCount() === 1, Fixture.hangMs)
            compare(Fixture.eqFilterFreq(0), 500)
            tryVerify(() => item(list, "filterRow0") !== null, Fixture.hangMs)
            tryCompare(root.ui.overlays.hud, "text", "Imported 1 filter and preamp \u22123.0 dB", Fixture.hangMs)
            // An empty clipboard: a toast, nothing changes.
            Fixture.setClipboard("")
            // The alert's exit ends before the title bar takes taps again.
            verify(!root.ui.overlays.confirm.active)
            tryVerify(() => { const d = findChild(root, "confirmDialog"); return d !== null && !d.visible }, Fixture.hangMs)
            mouseClick(item(list, "apoButton"))
            tryVerify(() => root.ui.overlays.actions.active, Fixture.hangMs)
            root.ui.overlays.chooseAction(0)
            tryCompare(root.ui.overlays.hud, "text", "No Equalizer APO filters on the clipboard", Fixture.hangMs)
            compare(Fixture.eqFilterCount(), 1)
        }
    }
}
