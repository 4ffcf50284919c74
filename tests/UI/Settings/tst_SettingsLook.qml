import QtQuick
import QtTest
import Quavora.Components
import Quavora.Shell
import QuavoraTest

// The appearance, tab bar, storage and library layout pages and the troubleshooting rows, tapped.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "SettingsLook"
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
        function open(kind) {
            root.ui.selectTab(8)
            root.ui.setPathOf(8, kind === undefined ? [] : [root.ui.route(kind, [])])
            tryVerify(() => stack() !== null && stack().depth === (kind === undefined ? 1 : 2), Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            return stack().currentItem
        }
        function tap(page, name) {
            let target = null
            tryVerify(() => (target = item(page, name)) !== null, Fixture.hangMs, name)
            waitForItemPolished(target.parent) // rows just added are placed first
            mouseClick(target)
        }

        function init() { Fixture.clearWarnings() }
        function cleanup() {
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
            root.ui.setPathOf(8, [])
        }

        function test_appearanceWritesOnTapOnly() {
            Fixture.setTheme("Black", "Music")
            const page = open(Route.Appearance)
            compare(page.objectName, "appearanceScreen")
            tap(page, "theme-White")
            tryCompare(App.settings, "theme", 2, Fixture.hangMs)
            tap(page, "accent-Green")
            tryCompare(App.settings, "accent", 4, Fixture.hangMs)
            tap(page, "tabBarLink")
            tryCompare(stack(), "depth", 3, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            compare(stack().currentItem.objectName, "tabBarScreen")
            Fixture.setTheme("Black", "Music")
        }

        function test_tabBarRemoveAndAdd() {
            Fixture.setTabLayout("")
            const page = open(Route.TabBar)
            const downloads = item(page, "shown-Downloads")
            verify(downloads !== null)
            waitForRendering(page, Fixture.hangMs)
            mouseClick(item(downloads, "removeButton"))
            tryCompare(App.settings, "tabLayout", "Library,Playlists,Search,Settings", Fixture.hangMs)
            tap(page, "available-Songs")
            tryCompare(App.settings, "tabLayout", "Library,Playlists,Search,Settings,Songs", Fixture.hangMs)
            // A swipe to the left removes a row; on Settings it does nothing.
            const settings = item(page, "shown-Settings")
            mouseDrag(settings, settings.width - 20, settings.height / 2, -150, 0)
            const search = item(page, "shown-Search")
            mouseDrag(search, search.width - 20, search.height / 2, -150, 0)
            tryCompare(App.settings, "tabLayout", "Library,Playlists,Settings,Songs", Fixture.hangMs)
            tap(page, "available-Search")
            tryCompare(App.settings, "tabLayout", "Library,Playlists,Settings,Songs,Search", Fixture.hangMs)
            tap(page, "available-Albums") // the bar is full: nothing happens
            compare(App.settings.tabLayout, "Library,Playlists,Settings,Songs,Search")
            tap(page, "resetTabs")
            tryCompare(App.settings, "tabLayout", "Library,Playlists,Search,Downloads,Settings", Fixture.hangMs)
        }

        function test_storageAsksBeforeClearing() {
            const page = open(Route.Storage)
            tap(page, "segment4")
            tryCompare(App.settings, "cacheLimitGb", 50, Fixture.hangMs)
            tap(page, "clearCache")
            tryVerify(() => root.ui.overlays.confirm.active, Fixture.hangMs) // a value: read afresh
            compare(root.ui.overlays.confirm.title, "Clear Cache?")
            compare(root.ui.overlays.confirm.message, "Downloads are kept.")
            root.ui.overlays.dismissConfirm()
            tryVerify(() => !root.ui.overlays.confirm.active, Fixture.hangMs)
            // Its dimmer takes taps until the alert has gone.
            const alert = findChild(root, "confirmDialog")
            verify(alert !== null)
            tryCompare(alert, "visible", false, Fixture.hangMs)
        }

        function test_layoutSwitchHidesASection() {
            Fixture.store("libraryHidden", "")
            const page = open(Route.LibraryLayout)
            let row = null
            tryVerify(() => (row = item(page, "layout-On This Day")) !== null, Fixture.hangMs)
            waitForItemPolished(row.ListView.view) // the rows are placed before the tap lands on one
            mouseClick(item(row, "switch"))
            tryCompare(App.settings, "libraryHidden", "On This Day", Fixture.hangMs)
            mouseClick(item(row, "switch"))
            tryCompare(App.settings, "libraryHidden", "", Fixture.hangMs)
        }

        function test_logRowsPrepareViewAndClear() {
            const page = open()
            const cells = item(page, "debugCells")
            verify(cells !== null)
            const list = findChild(page, "settingsList")
            list.contentY = list.contentHeight - list.height // the rows are at the bottom
            waitForRendering(list, Fixture.hangMs)
            const diag = cells.diagnostics
            const verbose = App.settings.verboseLogging
            tap(page, "verboseCell")
            tryCompare(App.settings, "verboseLogging", !verbose, Fixture.hangMs)
            tap(page, "verboseCell")
            tryCompare(App.settings, "verboseLogging", verbose, Fixture.hangMs)
            diag.clear()
            tryCompare(diag, "text", "Nothing logged yet.", Fixture.hangMs)
            tap(page, "exportLogCell")
            tryCompare(diag, "exportTitle", "Export Log", Fixture.hangMs)
            tap(page, "clearLogCell")
            tryCompare(diag, "exportTitle", "Prepare Log for Export", Fixture.hangMs)
            tap(page, "viewLogCell")
            const viewer = findChild(cells, "logViewer")
            tryCompare(viewer, "opened", true, Fixture.hangMs)
            Fixture.fillLog(2000)
            compare(diag.text, "Nothing logged yet.") // not yet refreshed
            mouseClick(findChild(viewer.contentItem, "logRefresh"))
            tryVerify(() => diag.text.indexOf("[Plex] GET /library") >= 0, Fixture.hangMs)
            mouseClick(findChild(viewer.contentItem, "logDone"))
            tryCompare(viewer, "visible", false, Fixture.hangMs) // its dimmer takes taps until it has gone
        }

        function test_backupAlertTellsAndGoes() {
            const page = open()
            const cells = item(page, "backupCells")
            verify(cells !== null)
            compare(item(cells, "exportCell").value, "0 playlists")
            cells.backup.importFrom(Fixture.dir) // a folder, not a file
            const alert = findChild(cells, "backupAlert")
            tryCompare(alert, "opened", true, Fixture.hangMs)
            compare(findChild(alert, "backupMessage").text, "That file isn't a Quavora export.")
            mouseClick(findChild(alert, "backupOk"))
            tryCompare(cells.backup, "message", "", Fixture.hangMs)
            tryCompare(alert, "visible", false, Fixture.hangMs)

            // Export encodes the document first: without a player there is none, so the alert says so and no
            // dialog opens.
            const list = findChild(page, "settingsList")
            list.contentY = Math.max(0, cells.mapToItem(list.contentItem, 0, 0).y - 100)
            waitForRendering(list, Fixture.hangMs)
            tap(page, "exportCell")
            tryCompare(alert, "opened", true, Fixture.hangMs)
            compare(findChild(alert, "backupMessage").text, "Backups aren't available right now.")
            const picker = findChild(cells, "exportPicker")
            compare(picker.item, null)
            mouseClick(findChild(alert, "backupOk"))
            tryCompare(alert, "visible", false, Fixture.hangMs)

            // A prepared document opens the save dialog, loaded on first use; its choice goes to the controller.
            cells.backup.readyToSave()
            tryVerify(() => picker.item !== null, Fixture.hangMs)
            compare(picker.item.fileMode, 2) // save
            compare(picker.item.defaultSuffix, "json")
            compare(picker.item.nameFilters, ["JSON (*.json)"])
            verify(String(picker.item.currentFolder).startsWith("file://"))
            // The dialog offers the suggested name, "Quavora" and the day, in its name field.
            const suggested = decodeURIComponent(String(cells.backup.suggestedFile).split("/").pop())
            verify(/^Quavora \d{4}-\d\d-\d\d\.json$/.test(suggested), suggested)
            let nameField = null
            tryVerify(() => { nameField = item(top.Window.window.contentItem, "fileNameTextField"); return nameField !== null },
                      Fixture.hangMs)
            tryCompare(nameField, "text", suggested, Fixture.hangMs)
            // and holds it as its choice, as a typed name would be
            tryVerify(() => decodeURIComponent(String(picker.item.selectedFile)).endsWith("/" + suggested), Fixture.hangMs,
                      String(picker.item.selectedFile))
            picker.item.close()
            picker.item.picked("file:///nowhere/Quavora.json")
            tryCompare(alert, "opened", true, Fixture.hangMs) // the fixture has no player: no backup
            compare(findChild(alert, "backupMessage").text, "Backups aren't available right now.")
            mouseClick(findChild(alert, "backupOk"))
            tryCompare(alert, "visible", false, Fixture.hangMs)
        }
    }
}
