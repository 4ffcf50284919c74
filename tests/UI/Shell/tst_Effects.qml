import QtQuick
import QtTest
import Quavora.Components
import Quavora.Shell
import QuavoraTest

// Hover and press shades draw inside their own control on every renderer: no control anywhere in the
// window carries the style's ripple, which the software scene graph draws at the window's corner, and
// the shade a hovered tab or menu entry shows lies within it.
Item {
    id: top
    width: 1200
    height: 800

    RootView { id: root; anchors.fill: parent }
    Component { id: menuC; ActionsMenu {} }
    FileLoader { id: files }

    TestCase {
        name: "Effects"
        when: windowShown

        function stack(tab) { return findChild(root, "stack" + tab) }
        function texts(kind) {
            switch (kind) {
            case Route.EqFilters: return ["speaker"]
            case Route.EqFilterPage: return ["speaker", "f1"]
            case Route.Server: case Route.GenrePage: case Route.StemPlaylistPage: return ["v1"]
            case Route.ArtistPage: case Route.AlbumPage: case Route.PlaylistPage: return ["v1", "Title"]
            default: return []
            }
        }
        // Every item under `from`, popups' items too (they hang off the window's overlay).
        function walk(from, out) {
            if (!from)
                return out
            out.push(from)
            const kids = from.children !== undefined ? from.children : []
            for (let i = 0; i < kids.length; ++i)
                walk(kids[i], out)
            return out
        }
        // The style's ripples that would draw: the software scene graph puts them at the window's corner.
        function ripples() {
            return walk(top.Window.window.contentItem, []).filter(i => String(i).startsWith("QQuickMaterialRipple")
                                                                        && i.visible)
        }
        function noRipples(where) {
            const found = ripples()
            compare(found.length, 0, where + ": " + found.map(r => String(r.parent)).join(", "))
        }
        function named(from, name) {
            return walk(from, []).find(i => i.objectName === name) || null
        }
        // The shade shown over `control`: drawn, and inside the control's own rectangle.
        function shadeInside(control) {
            let wash = undefined
            tryVerify(() => {
                wash = walk(control, []).find(i => i.objectName === "inkWash" && i.visible && i.opacity > 0)
                return wash !== undefined
            }, Fixture.hangMs, "a shade over " + control)
            const p = wash.mapToItem(control, 0, 0)
            verify(p.x >= -0.5 && p.y >= -0.5, "shade at " + p.x + "," + p.y)
            verify(p.x + wash.width <= control.width + 0.5 && p.y + wash.height <= control.height + 0.5,
                   "shade " + wash.width + "x" + wash.height + " over " + control.width + "x" + control.height)
        }

        function init() {
            for (let t = 0; t < 9; ++t)
                root.ui.setPathOf(t, [])
            root.ui.selectTab(0)
            tryVerify(() => stack(0) !== null && stack(0).depth === 1, Fixture.hangMs)
        }

        function test_noControlCarriesTheStyleRipple() {
            for (let t = 0; t < 9; ++t) {
                root.ui.selectTab(t)
                tryVerify(() => stack(t) !== null && stack(t).depth === 1, Fixture.hangMs, "tab " + t)
                noRipples("tab " + t)
            }
            root.ui.selectTab(0)
            for (let k = 0; k < 29; ++k) {
                root.ui.push(root.ui.route(k, texts(k)))
                tryCompare(stack(0), "depth", k + 2, Fixture.hangMs)
                tryCompare(stack(0), "busy", false, Fixture.hangMs)
                noRipples("route " + k)
            }
        }

        function test_hoveredTabShadesItself() {
            const bar = findChild(root, "tabBar")
            const tab = named(bar, "barItem1")
            tab.hoverEnabled = true   // as under a desktop's pointer; the offscreen platform has no hover
            mouseMove(tab, tab.width / 2, tab.height / 2)
            tryVerify(() => tab.hovered, Fixture.hangMs)
            shadeInside(tab)
            noRipples("hovered tab")
            // Pressed: the wave stays inside the tab too.
            mousePress(tab, tab.width / 2, tab.height / 2)
            const wave = named(tab, "inkWave")
            tryVerify(() => wave.visible, Fixture.hangMs)
            verify(wave.parent.clip)
            compare(wave.parent.mapToItem(tab, 0, 0).x, 0)
            mouseRelease(tab, tab.width / 2, tab.height / 2)
            mouseMove(root, 600, 300)
        }

        function test_menuEntryShadesItself() {
            const m = createTemporaryObject(menuC, top, { actions: Fixture.actionsModel(["Play Next", "Delete"]) })
            m.popupAt(300, 200)
            const menu = findChild(m, "actionsMenu")
            tryCompare(menu, "opened", true, Fixture.hangMs)
            const entry = menu.itemAt(0)
            entry.hoverEnabled = true
            mouseMove(entry, entry.width / 2, entry.height / 2)
            tryVerify(() => entry.highlighted, Fixture.hangMs)
            shadeInside(entry)
            noRipples("open menu")
            menu.close()
            tryCompare(menu, "visible", false, Fixture.hangMs)
        }

        function test_cropperSizePickerShadesItself() {
            Fixture.pickPhoto()
            tryCompare(root.ui.overlays, "photoShown", true, Fixture.hangMs)
            root.ui.overlays.photoChosen(Fixture.writePng("cover.png"))
            const crop = () => findChild(root, "cropHost")
            tryVerify(() => crop() !== null && crop().opened, Fixture.hangMs)
            const picker = named(crop().contentItem, "cropSize")
            const size = picker.itemAt(1)
            size.hoverEnabled = true
            mouseMove(size, size.width / 2, size.height / 2)
            tryVerify(() => size.hovered, Fixture.hangMs)
            shadeInside(size)
            noRipples("cropper")
            mouseClick(named(crop().contentItem, "cropCancel"))
            tryCompare(root.ui.overlays.crop, "active", false, Fixture.hangMs)
        }

        // The file dialog draws its panel (not through an effect the software scene graph skips) and none
        // of its rows' ripples.
        function test_fileDialogDrawsItsPanel() {
            // The new dialog's list: the photo picker's may still be open beneath.
            const before = walk(top.Window.window.contentItem, []).filter(i => i.objectName === "fileDialogListView")
            files.pick({ saving: true, suffix: "txt", offeredName: "quavora.txt" })
            let list = null
            tryVerify(() => {
                list = walk(top.Window.window.contentItem, []).find(i => i.objectName === "fileDialogListView" && i.visible
                                                                        && !before.includes(i)) || null
                return list !== null
            }, Fixture.hangMs)
            let panel = null
            for (let p = list; p && p !== top.Window.window.contentItem; p = p.parent)
                if (p.background !== undefined)
                    panel = p
            verify(panel !== null)
            verify(panel.background.visible)
            tryVerify(() => !panel.background.layer.enabled, Fixture.hangMs)
            tryVerify(() => ripples().length === 0, Fixture.hangMs)
            files.item.close()
            tryVerify(() => !list.visible, Fixture.hangMs)
        }
    }
}
