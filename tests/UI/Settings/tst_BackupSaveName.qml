import QtQuick
import QtQuick.Controls
import QtTest
import Quavora.Shell
import QuavoraTest

// The program's window is an ApplicationWindow, which keeps its popups beside its content item, not in
// it: the first Export of a run still offers the suggested name in the save dialog.
Item {
    id: top
    width: 10
    height: 10

    ApplicationWindow {
        id: appWindow
        width: 430
        height: 932
        visible: true
        RootView { id: root; anchors.fill: parent }
    }

    TestCase {
        name: "BackupSaveName"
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

        function test_theFirstExportOffersItsName() {
            Fixture.clearWarnings()
            root.ui.selectTab(8)
            root.ui.setPathOf(8, [])
            let stack = null
            tryVerify(() => { stack = findChild(root, "stack8"); return stack !== null && stack.depth === 1 }, Fixture.hangMs)
            tryCompare(stack, "busy", false, Fixture.hangMs)
            let cells = null
            tryVerify(() => { cells = item(stack.currentItem, "backupCells"); return cells !== null }, Fixture.hangMs)
            const picker = findChild(cells, "exportPicker")
            compare(picker.item, null) // no dialog made yet in this run
            cells.backup.readyToSave() // the document is encoded
            tryVerify(() => picker.item !== null && picker.item.visible, Fixture.hangMs)
            const suggested = decodeURIComponent(String(cells.backup.suggestedFile).split("/").pop())
            verify(/^Quavora \d{4}-\d\d-\d\d\.json$/.test(suggested), suggested)
            let field = null
            tryVerify(() => { field = item(appWindow.contentItem.parent, "fileNameTextField"); return field !== null },
                      Fixture.hangMs)
            tryCompare(field, "text", suggested, Fixture.hangMs)
            tryVerify(() => decodeURIComponent(String(picker.item.selectedFile)).endsWith("/" + suggested), Fixture.hangMs,
                      String(picker.item.selectedFile))
            picker.item.close()
            tryCompare(picker.item, "visible", false, Fixture.hangMs)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }
    }
}
