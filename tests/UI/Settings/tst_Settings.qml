import QtQuick
import QtQuick.Controls.Material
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

        function test_backFromASubPageKeepsTheScrollPosition() {
            root.ui.selectTab(8)
            root.ui.setPathOf(8, [])
            tryVerify(() => stack() !== null && stack().depth === 1, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            const page = stack().currentItem
            const list = findChild(page, "settingsList")
            const about = item(page, "aboutRow")
            list.contentY = about.mapToItem(list.contentItem, 0, 0).y - list.height / 2
            const y = list.contentY
            verify(y > 0)
            mouseClick(about)
            tryCompare(stack(), "depth", 2, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            compare(stack().currentItem.objectName, "aboutScreen")
            tap("backButton")
            tryCompare(stack(), "depth", 1, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            compare(list.contentY, y)
            // The row is where the listener left it: clicking there opens it again.
            mouseClick(about)
            tryCompare(stack(), "depth", 2, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            compare(stack().currentItem.objectName, "aboutScreen")
            root.ui.pop()
            tryCompare(stack(), "depth", 1, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            list.contentY = list.originY // the next tests tap rows near the top
        }

        // No tip page: the tip row stays, grey, says it is coming, and a tap opens nothing.
        function test_aboutShowsAGreyTipRowWithoutATipPage() {
            Fixture.clearWarnings()
            root.ui.selectTab(8)
            root.ui.setPathOf(8, [])
            tryVerify(() => stack() !== null && stack().depth === 1, Fixture.hangMs)
            root.ui.push(root.ui.route(Route.About, []))
            tryCompare(stack(), "depth", 2, Fixture.hangMs)
            tryCompare(stack(), "busy", false, Fixture.hangMs)
            const about = stack().currentItem
            let tip = null
            tryVerify(() => { tip = item(about, "tipRow"); return tip !== null && tip.height > 0 }, Fixture.hangMs)
            const says = (from, text) => {
                if (from.text === text && from.visible)
                    return from
                const kids = from.children !== undefined ? from.children : []
                for (let i = 0; i < kids.length; ++i) {
                    const found = says(kids[i], text)
                    if (found)
                        return found
                }
                return null
            }
            const title = says(tip, "Leave a Tip")
            const note = says(tip, "Coming soon")
            verify(title !== null && note !== null)
            compare(String(title.color), String(about.pal.label3))
            compare(String(note.color), String(about.pal.label3))
            verify(note.mapToItem(tip, 0, 0).x >= title.mapToItem(tip, title.width, 0).x + 8)
            compare(tip.icon, "cup.and.saucer.fill")
            compare(String(tip.iconBg), "#8e8e93")
            const opened = Fixture.openedUrls().length
            mouseClick(tip) // a link would open as the tap ends
            compare(Fixture.openedUrls().length, opened)
            compare(Fixture.warnings, 0, Fixture.warningTexts.join("\n"))
            root.ui.pop()
            tryCompare(stack(), "depth", 1, Fixture.hangMs)
        }

        // A picker's list comes up in the window's theme, its text readable on its card.
        function test_popupsFollowTheTheme() {
            root.ui.selectTab(8)
            root.ui.setPathOf(8, [])
            tryVerify(() => stack() !== null && stack().depth === 1, Fixture.hangMs)
            const combo = findChild(stack().currentItem, "crossfade")
            const luma = (c) => 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b
            for (const t of [["Black", Material.Dark], ["White", Material.Light], ["Dark", Material.Dark]]) {
                Fixture.setTheme(t[0])
                tryVerify(() => root.pal.dark === (t[1] === Material.Dark), Fixture.hangMs)
                combo.popup.open()
                tryVerify(() => combo.popup.opened, Fixture.hangMs)
                compare(combo.popup.Material.theme, t[1])
                const entry = combo.popup.contentItem.itemAtIndex(combo.currentIndex === 0 ? 1 : 0) // not the accent one
                verify(entry !== null)
                const ink = luma(entry.contentItem.color)
                const card = luma(combo.popup.background.color)
                verify(Math.abs(ink - card) > 0.5, t[0] + ": text " + ink + " on " + card)
                combo.popup.close()
                tryVerify(() => !combo.popup.visible, Fixture.hangMs)
            }
            Fixture.setTheme("Black") // the stored default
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
