import QtQuick
import QtTest
import Quavora.Shell
import QuavoraTest

// What the window leaves for later: the sheets of a level, the cover and the mini player are made on
// first use.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "StartUp"
        when: windowShown

        function test_sheetsAndCoverScreenWaitForTheirFirstUse() {
            tryVerify(() => root.ready, Fixture.hangMs)
            compare(findChild(root, "actionSheet"), null)
            compare(findChild(root, "photoPicker"), null)
            compare(findChild(root, "cover"), null)
            compare(findChild(findChild(root, "tabPage0"), "miniPlayer"), null)

            Fixture.showActions("Song", ["Play"])
            const sheet = () => findChild(root, "actionSheet")
            tryVerify(() => sheet() !== null && sheet().opened, Fixture.hangMs)
            verify(findChild(root, "photoPicker") !== null)
            mouseClick(findChild(sheet(), "sheetCancel"))
            tryCompare(root.ui.overlays.actions, "active", false, Fixture.hangMs)
            // Made once, then kept.
            tryCompare(sheet(), "visible", false, Fixture.hangMs)
            verify(sheet() !== null)

            root.ui.nowPlayingOpen = true
            let screen = null
            tryVerify(() => { screen = findChild(root, "coverScreen"); return screen !== null && screen.item !== null }, Fixture.hangMs)
            root.ui.nowPlayingOpen = false
            tryCompare(findChild(root, "cover"), "visible", false, Fixture.hangMs)
            verify(screen.item !== null)
        }
    }
}
