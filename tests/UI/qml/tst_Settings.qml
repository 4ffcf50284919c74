import QtQuick
import QtTest
import Quavora
import QuavoraTest

Item {
    id: top
    width: 430
    height: 932

    RootView { id: root; anchors.fill: parent }

    TestCase {
        name: "Settings"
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
        function tap(name) {
            const target = item(stack().currentItem, name)
            verify(target !== null, name)
            mouseClick(target)
        }

        function test_pathStopsAndRowsOpenTheirPages() {
            Fixture.clearWarnings()
            root.ui.selectTab(8)
            tryVerify(() => stack() !== null && stack().depth === 1, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            compare(stack().currentItem.objectName, "settingsScreen")
            const music = item(stack().currentItem, "musicStop")
            compare(music.detail, "Add a Plex or Jellyfin server")
            compare(music.on, false)
            compare(item(stack().currentItem, "deviceStop").on, true)
            tap("musicStop")
            tryCompare(stack(), "depth", 2, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            compare(stack().currentItem.objectName, "serversScreen")
            compare(stack().currentItem.route.kind, Route.Servers)
            root.ui.push(root.ui.route(Route.ServerList, []))
            tryCompare(stack(), "depth", 3, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            tap("addJellyfin")
            tryCompare(stack(), "depth", 4, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            const editor = stack().currentItem
            compare(editor.objectName, "serverScreen")
            compare(editor.heading, "Jellyfin")
            verify(item(editor, "useKey") !== null)
            compare(item(editor, "useKey").enabled, false)
            editor.editor.manual = "key"
            compare(item(editor, "useKey").enabled, true)
            root.ui.pop()
            tryCompare(stack(), "depth", 3, Fixture.hangMs)
            root.ui.setPathOf(8, [root.ui.route(Route.StemServer, [])])
            tryCompare(stack(), "depth", 2, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            compare(stack().currentItem.objectName, "stemServerScreen")
            verify(item(stack().currentItem, "connect") !== null)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
            root.ui.setPathOf(8, [])
        }

        function test_crossfadeShowsSweetFades() {
            root.ui.selectTab(8)
            root.ui.setPathOf(8, [])
            tryVerify(() => stack() !== null && stack().depth === 1, Fixture.hangMs)
            const page = stack().currentItem
            page.settings.crossfadeSec = 0
            verify(item(page, "crossfade") !== null)
            compare(findChild(page, "crossfade").currentIndex, 0)
            page.settings.crossfadeSec = 5
            compare(findChild(page, "crossfade").currentIndex, 5)
            compare(findChild(page, "crossfade").displayText, "5 s")
        }
    }
}
