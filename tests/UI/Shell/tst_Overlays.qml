import QtQuick
import QtTest
import Quavora.Components
import Quavora.Shell
import QuavoraTest

Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "Overlays"
        when: windowShown

        function overlays() { return root.ui.overlays }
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

        function test_actionSheetTitlesAndCancel() {
            Fixture.showActions("Blue Hour", ["Play", "Add to Queue", "Delete Playlist"])
            const sheet = findChild(root, "actionSheet")
            tryVerify(() => sheet !== null && sheet.opened, Fixture.hangMs)
            compare(findChild(sheet, "sheetTitle").text, "Blue Hour")
            verify(item(sheet, "sheetAction0") !== null)
            verify(item(sheet, "sheetAction2") !== null)
            verify(findChild(item(sheet, "sheetAction0"), "sheetLine").visible) // parts it from the title
            compare(item(sheet, "sheetAction3"), null)
            const before = Fixture.runs()
            mouseClick(findChild(sheet, "sheetCancel"))
            tryCompare(overlays().actions, "active", false, Fixture.hangMs)
            compare(Fixture.runs(), before)
        }

        // A sheet without a title (the now-playing "...") starts with its first entry: no empty band, no
        // line above it; the lines between entries stay.
        function test_untitledSheetStartsWithItsFirstEntry() {
            Fixture.showActions("", ["Add to Queue", "Go to Album"])
            const sheet = findChild(root, "actionSheet")
            tryVerify(() => sheet !== null && sheet.opened, Fixture.hangMs)
            verify(!findChild(sheet, "sheetTitle").visible)
            const first = item(sheet, "sheetAction0")
            compare(first.mapToItem(sheet.contentItem, 0, 0).y, 8) // the column's top padding only
            verify(!findChild(first, "sheetLine").visible)
            verify(findChild(item(sheet, "sheetAction1"), "sheetLine").visible)
            verify(findChild(findChild(sheet, "sheetCancel"), "sheetLine").visible)
            mouseClick(findChild(sheet, "sheetCancel"))
            tryCompare(overlays().actions, "active", false, Fixture.hangMs)
            tryCompare(sheet, "visible", false, Fixture.hangMs)
        }

        function test_actionSheetOutsideTapRunsNothing() {
            const before = Fixture.runs()
            Fixture.showActions("Song", ["Play"])
            const sheet = () => findChild(root, "actionSheet")
            tryVerify(() => sheet() !== null && sheet().opened, Fixture.hangMs)
            mouseClick(root, 10, 10)
            tryCompare(overlays().actions, "active", false, Fixture.hangMs)
            compare(Fixture.runs(), before)
        }

        function test_actionSheetEntryRuns() {
            const before = Fixture.runs()
            Fixture.showActions("Song", ["Play"])
            const sheet = () => findChild(root, "actionSheet")
            tryVerify(() => sheet() !== null && sheet().opened, Fixture.hangMs)
            mouseClick(item(sheet(), "sheetAction0"))
            tryCompare(overlays().actions, "active", false, Fixture.hangMs)
            compare(Fixture.runs(), before + 1)
        }

        function test_promptTrimRules() {
            Fixture.showPrompt("Rename Playlist", "Old Name")
            const dialog = () => findChild(root, "promptDialog")
            tryVerify(() => dialog() !== null && dialog().opened, Fixture.hangMs)
            const field = findChild(dialog(), "promptField")
            const accept = findChild(dialog(), "promptButton")
            compare(field.text, "Old Name")
            field.text = "   "
            compare(accept.enabled, false)
            field.text = "\n"
            compare(accept.enabled, true)
            field.text = "  Road Trip  "
            mouseClick(accept)
            tryCompare(overlays().prompt, "active", false, Fixture.hangMs)
            compare(Fixture.prompted(), ["Road Trip"])
            // The next prompt opens with its own initial text.
            Fixture.showPrompt("Rename", "Second")
            tryVerify(() => dialog() !== null && dialog().opened, Fixture.hangMs)
            compare(findChild(dialog(), "promptField").text, "Second")
            findChild(dialog(), "promptField").text = "\n"
            mouseClick(findChild(dialog(), "promptButton"))
            tryCompare(overlays().prompt, "active", false, Fixture.hangMs)
            compare(Fixture.prompted(), ["Road Trip"])
        }

        function test_promptWithKeysTypingEnterEscape() {
            Fixture.showPrompt("New Stem Playlist", "")
            const dialog = () => findChild(root, "promptDialog")
            tryVerify(() => dialog() !== null && dialog().opened, Fixture.hangMs)
            const field = findChild(dialog(), "promptField")
            tryVerify(() => field.activeFocus, Fixture.hangMs)
            keyClick(Qt.Key_Return)          // blank: Enter does nothing
            compare(overlays().prompt.active, true)
            keyClick(Qt.Key_J)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_M)
            compare(field.text, "jam")
            const before = Fixture.prompted().length
            keyClick(Qt.Key_Return)
            tryCompare(overlays().prompt, "active", false, Fixture.hangMs)
            compare(Fixture.prompted().length, before + 1)
            compare(Fixture.prompted()[before], "jam")
            // Escape cancels: nothing is saved.
            Fixture.showPrompt("Save Preset", "Warm")
            tryVerify(() => dialog() !== null && dialog().opened, Fixture.hangMs)
            tryVerify(() => findChild(dialog(), "promptField").activeFocus, Fixture.hangMs)
            keyClick(Qt.Key_Escape)
            tryCompare(overlays().prompt, "active", false, Fixture.hangMs)
            compare(Fixture.prompted().length, before + 1)
        }

        // A name typed at once after choosing an action sheet's entry that asks for it lands whole: the keys
        // typed while the sheet gives way to the prompt (450 ms), then as the prompt grows in, then after.
        function test_promptFromASheetTakesKeysTypedAtOnce() {
            Fixture.showActionAskingName("New Playlist from Queue", "New Playlist")
            const sheet = () => findChild(root, "actionSheet")
            tryVerify(() => sheet() !== null && sheet().opened, Fixture.hangMs)
            const dialog = () => findChild(root, "promptDialog")
            mouseClick(item(sheet(), "sheetAction0"))
            verify(overlays().pending)
            keyClick(Qt.Key_E)
            keyClick(Qt.Key_V)
            tryVerify(() => !sheet().visible, Fixture.hangMs) // the sheet's exit over, the prompt not yet up
            if (overlays().pending)
                keyClick(Qt.Key_E)
            tryVerify(() => dialog() !== null && dialog().visible, Fixture.hangMs)
            const field = findChild(dialog(), "promptField")
            if (field.text === "ev")
                keyClick(Qt.Key_E)
            compare(field.text, "eve")
            tryVerify(() => dialog().opened, Fixture.hangMs)
            keyClick(Qt.Key_N)
            keyClick(Qt.Key_I)
            keyClick(Qt.Key_N)
            keyClick(Qt.Key_G)
            compare(field.text, "evening")
            keyClick(Qt.Key_Escape)
            tryCompare(overlays().prompt, "active", false, Fixture.hangMs)
        }

        function test_actionSheetClosesOnEscapeAndDimsTheWholeWindow() {
            const before = Fixture.runs()
            Fixture.showActions("Song", ["Play"])
            const sheet = () => findChild(root, "actionSheet")
            tryVerify(() => sheet() !== null && sheet().opened, Fixture.hangMs)
            const dim = sheet().shade
            verify(dim !== null && dim.visible)
            const corner = dim.mapToItem(root, 0, 0)
            compare(corner.x, 0)
            compare(dim.width, root.width)
            verify(dim.height >= root.height)
            keyClick(Qt.Key_Escape)
            tryCompare(overlays().actions, "active", false, Fixture.hangMs)
            compare(Fixture.runs(), before)
        }

        function test_confirmRunsOnce() {
            const before = Fixture.runs()
            Fixture.showConfirm("Delete “Mix & Match”?", "Delete", true)
            const dialog = () => findChild(root, "confirmDialog")
            tryVerify(() => dialog() !== null && dialog().opened, Fixture.hangMs)
            mouseClick(findChild(dialog(), "confirmButton"))
            tryCompare(overlays().confirm, "active", false, Fixture.hangMs)
            compare(Fixture.runs(), before + 1)
        }

        function test_photoByInjectedUrl() {
            Fixture.pickPhoto()
            tryCompare(overlays(), "photoShown", true, Fixture.hangMs)
            overlays().photoChosen(Fixture.writeText("notes.txt"))
            tryCompare(overlays().hud, "active", true, Fixture.hangMs)
            compare(overlays().hud.text, "Couldn't load that photo")
            compare(overlays().crop.active, false)
            Fixture.pickPhoto()
            overlays().photoChosen(Fixture.writePng("cover.png"))
            tryCompare(overlays().crop, "active", true, Fixture.hangMs)
            const crop = () => findChild(root, "cropHost")
            tryVerify(() => crop() !== null && crop().opened, Fixture.hangMs)
            mouseClick(findChild(crop(), "cropCancel"))
            tryCompare(overlays().crop, "active", false, Fixture.hangMs)
        }

        function test_errorRowBothWays() {
            Fixture.setSources(false)
            const off = createTemporaryObject(errorRow, root.model.window ? top : top, { failure: "Timed out" })
            compare(findChild(off, "emptyTitle").text, "Not Connected")
            compare(off.action, "Connect")
            const depth = root.ui.depth(root.ui.tab)
            off.triggered()
            compare(root.ui.depth(root.ui.tab), depth + 1)
            Fixture.setSources(true)
            const on = createTemporaryObject(errorRow, top, { failure: "Timed out" })
            compare(findChild(on, "emptyTitle").text, "Couldn't Load")
            compare(findChild(on, "emptyMessage").text, "Timed out")
            const retries = createTemporaryObject(spyComponent, top, { target: on, signalName: "retry" })
            on.triggered()
            on.triggered()
            compare(retries.count, 2)
        }

        Component { id: errorRow; ErrorRow { width: 400 } }
        Component { id: spyComponent; SignalSpy {} }
    }
}
