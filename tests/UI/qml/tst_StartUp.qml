import QtQuick
import QtTest
import Quavora
import QuavoraTest

// What the window leaves for later: the sheets of a level and the cover's screen are made on first use.
Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "StartUp"
        when: windowShown

        function test_sheetsAndCoverScreenWaitForTheirFirstUse() {
            tryVerify(() => root.ready)
            compare(findChild(root, "actionSheet"), null)
            compare(findChild(root, "photoPicker"), null)
            const screen = findChild(root, "coverScreen")
            verify(screen !== null)
            compare(screen.item, null)

            Fixture.showActions("Song", ["Play"])
            const sheet = () => findChild(root, "actionSheet")
            tryVerify(() => sheet() !== null && sheet().opened)
            verify(findChild(root, "photoPicker") !== null)
            mouseClick(findChild(sheet(), "sheetCancel"))
            tryCompare(root.ui.overlays.actions, "active", false)
            // Made once, then kept.
            tryCompare(sheet(), "visible", false)
            verify(sheet() !== null)

            root.ui.nowPlayingOpen = true
            tryVerify(() => screen.item !== null)
            root.ui.nowPlayingOpen = false
            tryCompare(findChild(root, "cover"), "visible", false)
            verify(screen.item !== null)
        }
    }
}
