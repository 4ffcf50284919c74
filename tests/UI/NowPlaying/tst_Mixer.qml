import QtQuick
import QtTest
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

Item {
    id: top
    width: 390
    height: 520

    MixerPanel {
        id: panel
        anchors.fill: parent
    }

    Component {
        id: editorC
        StemEditorScreen { width: 390; height: 520 }
    }
    Component {
        id: faderC
        Rectangle {
            width: 200
            height: 60
            color: "white"
            FaderSlider { objectName: "lone"; x: 10; y: 12; width: 180; value: 0.5; fill: "#0A84FF" }
        }
    }

    TestCase {
        name: "Mixer"
        when: windowShown

        function init() {
            Fixture.setPlaying(false)
            Fixture.setSong("Stems", ["vocals", "drums", "bass", "other"])
        }

        // The rows laid out, one below the other.
        function settled() {
            tryVerify(() => findChild(panel, "stem3") !== null && findChild(panel, "stem3").y > findChild(panel, "stem0").y, Fixture.hangMs)
        }
        function stem(i) {
            const s = findChild(panel, "stem" + i)
            verify(s !== null)
            return s
        }
        function lastCall() {
            const calls = Fixture.playerCalls()
            return calls.length > 0 ? calls[calls.length - 1] : ""
        }

        function test_pressFarFromTheThumbMovesRelatively() {
            settled()
            const fader = findChild(stem(0), "fader")
            const before = Fixture.playerCalls().length
            // The thumb sits at 0.8 of the track; press near the start, far from it.
            const y = fader.height / 2
            mousePress(fader, 20, y)
            compare(lastCall(), "level vocals 0.8")
            mouseMove(fader, 20 + fader.track * 0.1, y)
            mouseRelease(fader, 20 + fader.track * 0.1, y)
            const parts = lastCall().split(" ")
            compare(parts[0] + " " + parts[1], "level vocals")
            fuzzyCompare(Number(parts[2]), 0.9, 0.01)
            verify(Fixture.playerCalls().length > before)
            // The row shows what the player now holds.
            tryCompare(stem(0), "percent", 126, Fixture.hangMs)
        }

        function test_muteAndSoloCallThePlayer() {
            settled()
            mouseClick(findChild(stem(1), "mute"))
            compare(lastCall(), "mute drums")
            tryVerify(() => stem(1).muted, Fixture.hangMs)
            mouseClick(findChild(stem(2), "solo"))
            compare(lastCall(), "solo bass")
            tryVerify(() => stem(2).solo, Fixture.hangMs)
            // A muted stem has no meter.
            compare(findChild(stem(1), "fader").meter, -1)
        }

        function test_originalFileShowsTheCardAndADisabledLine() {
            Fixture.setSong("Original", ["mix"])
            tryVerify(() => findChild(panel, "originalCard") !== null && findChild(panel, "originalCard").visible, Fixture.hangMs)
            compare(stem(0).label, "Original Mix")
            verify(findChild(stem(0), "mute") === null)
            const fader = findChild(stem(0), "fader")
            compare(fader.enabled, false)
            compare(fader.opacity, 0.4)
            const before = Fixture.playerCalls().length
            mousePress(fader, 30, fader.height / 2)
            mouseMove(fader, 80, fader.height / 2)
            mouseRelease(fader, 80, fader.height / 2)
            compare(Fixture.playerCalls().length, before)
        }

        function test_chipsTapAndOpenTheirMenu() {
            const chips = findChild(panel, "chips")
            tryVerify(() => findChild(chips, "chip_b:Karaoke") !== null, Fixture.hangMs)
            const karaoke = findChild(chips, "chip_b:Karaoke")
            verify(karaoke !== null)
            tryVerify(() => karaoke.x > 0, Fixture.hangMs) // the strip laid out
            // The strip scrolls sideways to bring it in.
            chips.contentX = karaoke.x
            tryVerify(() => karaoke.mapToItem(top, karaoke.width, 0).x < top.width, Fixture.hangMs)
            const haptics = Haptics.selections
            mouseClick(karaoke)
            compare(lastCall(), "apply")
            tryVerify(() => karaoke.selected, Fixture.hangMs)
            // Full Mix went off and Karaoke on: a tick each.
            compare(Haptics.selections, haptics + 2)
            const menu = findChild(findChild(panel, "chipMenu"), "actionsMenu")
            mouseClick(karaoke, 10, 10, Qt.RightButton)
            tryVerify(() => menu.opened, Fixture.hangMs)
            compare(menu.count, 2)
            // Each entry with its symbol: a built-in preset locks or opens the stem editor.
            compare(menu.itemAt(0).title, "Lock for All Songs")
            compare(menu.itemAt(0).symbol, "lock")
            compare(menu.itemAt(1).title, "Edit Stems")
            compare(menu.itemAt(1).symbol, "slider.horizontal.3")
            menu.close()
            tryVerify(() => !menu.visible, Fixture.hangMs)
            // A held press opens it too, after the context menu's half second.
            compare(findChild(karaoke, "chipPress").longPressThreshold, 0.5)
            mousePress(karaoke, 10, 10)
            tryVerify(() => menu.opened, Fixture.hangMs)
            mouseRelease(karaoke, 10, 10)
            menu.close()
            tryVerify(() => !menu.visible, Fixture.hangMs)
        }

        // A strip wider than the panel says so at the edge it runs on past; the chevron there moves it a
        // view on, and the chip half under the chevron takes no part in that click.
        function test_chipStripShowsWhereItRunsOn() {
            const chips = findChild(panel, "chips")
            tryVerify(() => findChild(chips, "chip_b:Karaoke") !== null && chips.contentWidth > chips.width, Fixture.hangMs)
            chips.contentX = 0
            const leading = findChild(panel, "chipsMoreLeading")
            const trailing = findChild(panel, "chipsMoreTrailing")
            tryVerify(() => trailing.visible && !leading.visible, Fixture.hangMs)
            const before = Fixture.playerCalls().length
            mouseClick(trailing, trailing.width - 10, trailing.height / 2)
            tryVerify(() => chips.contentX > chips.width / 2, Fixture.hangMs)
            compare(Fixture.playerCalls().length, before) // no chip ran
            tryVerify(() => leading.visible, Fixture.hangMs)
            while (trailing.visible && chips.contentX < chips.contentWidth) {
                const at = chips.contentX
                mouseClick(trailing, trailing.width - 10, trailing.height / 2)
                tryVerify(() => chips.contentX > at, Fixture.hangMs)
            }
            tryCompare(chips, "contentX", chips.contentWidth - chips.width, Fixture.hangMs)
            verify(!trailing.visible)
            mouseClick(leading, 10, leading.height / 2)
            tryVerify(() => chips.contentX < chips.contentWidth - chips.width - 1, Fixture.hangMs)
            tryVerify(() => trailing.visible, Fixture.hangMs)
            compare(Fixture.playerCalls().length, before)
            chips.contentX = 0
        }

        function test_timerFollowsPlay() {
            Fixture.setSong("Stems", ["vocals", "drums"], "", "", [0.5, 0.05])
            verify(!panel.mixer.ticking)
            Fixture.setPlaying(true)
            verify(panel.mixer.ticking)
            tryVerify(() => findChild(stem(0), "fader").meter > 0.8, Fixture.hangMs)
            Fixture.setPlaying(false)
            // Paused, the meters fall to rest before the timer stops.
            tryVerify(() => !panel.mixer.ticking, Fixture.hangMs)
            compare(findChild(stem(0), "fader").meter, 0)
        }

        // An own preset's minus shows Delete, which stays: the row's tap must not hide it in the same
        // click. Delete then deletes it, and nothing opened on the way.
        function test_ownPresetsMinusShowsDeleteThenDeletes() {
            App.settings.presets = JSON.stringify([{ name: "Mine", mix: {} }])
            App.settings.presetOrder = ""
            App.settings.hiddenPresets = ""
            App.settings.lockedPreset = ""
            const e = createTemporaryObject(editorC, top)
            let minus = null
            tryVerify(() => {
                const row = findChild(e, "preset0")
                minus = row !== null && row.custom ? findChild(row, "delete") : null
                return minus !== null && minus.width > 0
            }, Fixture.hangMs)
            waitForRendering(e, Fixture.hangMs)
            mouseClick(minus)
            verify(findChild(e, "preset0").armed)
            const confirm = findChild(e, "confirmDelete0")
            tryVerify(() => confirm.visible && confirm.width > 0, Fixture.hangMs)
            waitForRendering(e, Fixture.hangMs)
            verify(findChild(e, "preset0").armed)
            compare(e.editor.sheet, null)
            mouseClick(confirm)
            tryCompare(App.settings, "presets", "[]", Fixture.hangMs)
            compare(e.editor.sheet, null)
        }

        // A preset dragged by its handle below the next one lands there, once; the screen stays put.
        function test_presetDragReorders() {
            App.settings.presets = ""
            App.settings.presetOrder = ""
            App.settings.hiddenPresets = ""
            const e = createTemporaryObject(editorC, top)
            let handle = null
            tryVerify(() => { handle = findChild(e, "presetHandle0"); return handle !== null && handle.width > 0 }, Fixture.hangMs)
            const rows = findChild(e, "barRows")
            tryVerify(() => rows.itemAtIndex(1) !== null, Fixture.hangMs)
            const first = rows.itemAtIndex(0).presetId, second = rows.itemAtIndex(1).presetId
            const list = findChild(e, "barList")
            const p = handle.mapToItem(e, handle.width / 2, handle.height / 2)
            mousePress(e, p.x, p.y)
            mouseMove(e, p.x, p.y + 12)
            mouseMove(e, p.x, p.y + 70)
            mouseRelease(e, p.x, p.y + 70)
            tryVerify(() => rows.itemAtIndex(0) !== null && rows.itemAtIndex(0).presetId === second, Fixture.hangMs)
            compare(rows.itemAtIndex(1).presetId, first)
            compare(list.contentY, 0)
            verify(App.settings.presetOrder.startsWith(second + "\n" + first))
        }

        // "New Preset" opens a sheet whose name takes the keys the moment it shows, and which dims the
        // screen behind it as every other sheet does (black at 45 %), not lightens it.
        function test_newPresetSheetTakesKeysAndDims() {
            App.settings.presets = ""
            const e = createTemporaryObject(editorC, top)
            tryVerify(() => findChild(e, "newPreset") !== null, Fixture.hangMs)
            waitForRendering(e, Fixture.hangMs)
            const before = grabImage(e).pixel(4, 4)
            e.editor.openNew()
            const sheet = findChild(e, "presetSheet")
            tryCompare(sheet, "visible", true, Fixture.hangMs)
            keyClick(Qt.Key_W)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_R)
            keyClick(Qt.Key_M)
            compare(findChild(sheet, "nameField").text, "warm")
            compare(e.editor.sheet.name, "warm")
            tryCompare(sheet, "opened", true, Fixture.hangMs)
            waitForRendering(e, Fixture.hangMs)
            const after = grabImage(e).pixel(4, 4)
            for (const c of ["r", "g", "b"])
                verify(Math.abs(after[c] - before[c] * 0.55) < 0.02, c + ": " + before[c] + " -> " + after[c])
            keyClick(Qt.Key_Escape)
            tryCompare(e.editor, "sheet", null, Fixture.hangMs)
        }

        // The fader thumb floats on a soft shadow: 25 % dark a point below it, fading out over 3 points past
        // its edge rather than ending in a hard rim.
        function test_faderThumbShadowIsSoft() {
            const f = createTemporaryObject(faderC, top)
            waitForRendering(f, Fixture.hangMs)
            const fader = findChild(f, "lone")
            const thumb = findChild(fader, "thumb")
            const img = grabImage(f)
            const cx = Math.round(fader.x + thumb.x + thumb.width / 2)
            const bottom = Math.round(fader.y + thumb.y + thumb.height)
            const shade = d => img.pixel(cx, bottom + d).r
            const clear = img.pixel(cx, bottom + 8).r
            verify(shade(2) < clear - 0.01, "2 points past the edge: " + shade(2) + " against " + clear)
            verify(shade(1) < shade(2) && shade(2) < shade(3), "fades: " + [shade(1), shade(2), shade(3)])
            verify(shade(5) > clear - 0.01, "gone 5 points past the edge")
        }
    }
}
