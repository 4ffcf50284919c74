import QtQuick
import QtTest
import Quavora.Components
import Quavora.Library
import Quavora.Shell
import QuavoraTest

// The Library tab's start page as the shell builds it (its root by address), over the fixture's demo
// library on a fixed date: the sections fill in, rows open their screens, the scene's return reloads,
// and a page whose first load fails shows the error row.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }
    Component { id: standalone; LibraryHome { width: 430; height: 900 } }

    TestCase {
        name: "LibraryHome"
        when: windowShown

        function item(from, name) {
            if (!from)
                return null
            if (from.objectName === name && from.visible)
                return from
            const kids = from.children !== undefined ? from.children : []
            for (let i = 0; i < kids.length; ++i) {
                const found = item(kids[i], name)
                if (found)
                    return found
            }
            return null
        }
        function rowKinds(page) {
            const out = []
            for (let i = 0; i < page.home.rowCount(); ++i)
                out.push(page.home.data(page.home.index(i, 0), LibraryHomeModel.KindRole))
            return out
        }
        function initTestCase() {
            Fixture.setNow("2026-12-13T10:00:00")
            Fixture.setLibrary("filled")
            Fixture.setTabLayout("Library,Songs,Albums,Artists,Genres")
            Fixture.clearWarnings()
        }
        function init() {
            root.ui.selectTab(0)
            root.ui.setPathOf(0, [])
        }

        function test_rootFillsIn() {
            let page = null
            tryVerify(() => { page = item(root, "libraryHome"); return page !== null }, Fixture.hangMs)
            page.home.recheckDay()          // the page came up before the fixed date was set
            item(page, "homeList").positionViewAtBeginning()
            tryVerify(() => item(page, "birthdayGrid") !== null, Fixture.hangMs)
            tryVerify(() => item(page, "recentShelf") !== null, Fixture.hangMs)
            verify(item(page, "todayDate").text.indexOf("13") >= 0)
            const grid = item(page, "birthdayGrid")
            tryVerify(() => grid.count === 3, Fixture.hangMs)
            verify(item(page, "trackRow0") !== null)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
        }

        // Scrolled, the rows lie under the bar's own ground and hairline; back at the top the bar has none.
        function test_barTakesItsGroundOverScrolledRows() {
            let page = null
            tryVerify(() => { page = item(root, "libraryHome"); return page !== null }, Fixture.hangMs)
            const list = item(page, "homeList")
            const ground = findChild(page, "barGround")
            verify(ground !== null)
            list.positionViewAtBeginning()
            tryCompare(ground, "visible", false, Fixture.hangMs)
            tryVerify(() => list.contentHeight > list.height + 100, Fixture.hangMs)
            list.contentY = list.originY + 100
            tryCompare(ground, "visible", true, Fixture.hangMs)
            list.positionViewAtBeginning()
            tryCompare(ground, "visible", false, Fixture.hangMs)
        }

        function test_browseRowOpensItsScreen() {
            let page = null
            tryVerify(() => { page = item(root, "libraryHome"); return page !== null }, Fixture.hangMs)
            const list = item(page, "homeList")
            let row = null
            tryVerify(() => {
                list.positionViewAtEnd()
                row = item(page, "libraryRow_Albums")
                return row !== null
            }, Fixture.hangMs)
            mouseClick(row)
            tryCompare(root.ui, "tab", 0, Fixture.hangMs)
            tryVerify(() => root.ui.depth(0) === 1, Fixture.hangMs)
            compare(root.ui.pathOf(0)[0].kind, Route.Albums)
        }

        function test_returnFromBackgroundReloads() {
            let page = null
            tryVerify(() => { page = item(root, "libraryHome"); return page !== null }, Fixture.hangMs)
            tryVerify(() => page.home.loads >= 1, Fixture.hangMs)
            page.home.retry()               // a load on the fixed clock
            const before = page.home.loads
            root.ui.sceneActivated(false)   // focus only, just loaded: nothing
            compare(page.home.loads, before)
            root.ui.sceneActivated(true)
            compare(page.home.loads, before + 1)
        }

        // The window's phases as the shell reports them: a return from the background reloads; one from
        // another window's focus only once the last load is a minute old.
        function test_scenePhasesReachThePage() {
            let page = null
            tryVerify(() => { page = item(root, "libraryHome"); return page !== null }, Fixture.hangMs)
            page.home.retry()
            const before = page.home.loads
            root.model.scenePhase(RootModel.Active)
            root.model.scenePhase(RootModel.Inactive)
            root.model.scenePhase(RootModel.Active)
            compare(page.home.loads, before)
            root.model.scenePhase(RootModel.Background)
            compare(page.home.loads, before)
            root.model.scenePhase(RootModel.Active)
            compare(page.home.loads, before + 1)
            Fixture.setNow("2026-12-13T10:01:00")
            root.model.scenePhase(RootModel.Inactive)
            root.model.scenePhase(RootModel.Active)
            compare(page.home.loads, before + 2)
            Fixture.setNow("2026-12-13T10:00:00")
            page.home.retry()
        }

        function test_failedFirstLoadShowsTheErrorRow() {
            Fixture.setLibrary("error")
            const page = createTemporaryObject(standalone, top)
            verify(page !== null)
            tryVerify(() => item(page, "errorRow") !== null, Fixture.hangMs)
            compare(item(page, "emptyTitle").text, "Couldn't Load")
            verify(rowKinds(page).indexOf("error") >= 0)
            Fixture.setLibrary("filled")
            mouseClick(item(item(page, "errorRow"), "emptyButton"))
            tryVerify(() => item(page, "birthdayGrid") !== null, Fixture.hangMs)
            verify(item(page, "errorRow") === null)
        }

        function test_notConnectedInvitesOnly() {
            Fixture.setLibrary("none")
            const page = createTemporaryObject(standalone, top)
            tryVerify(() => item(page, "connectInvite") !== null, Fixture.hangMs)
            compare(rowKinds(page), ["invite"])
            Fixture.setLibrary("filled")
        }
    }
}
