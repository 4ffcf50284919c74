import QtQuick
import QtTest
import Quavora.Components
import Quavora.Library
import Quavora.NowPlaying
import QuavoraTest

Item {
    id: top
    width: 400
    height: 800

    Component { id: rowC; TrackRow { width: 360 } }
    Component { id: tagC; Tag {} }
    Component { id: gridC; AlbumGrid { width: 400; height: 700 } }
    Component { id: artistC; ArtistRow { width: 360 } }
    Component { id: outputC; OutputButton {} }
    Component { id: sectionC; SectionTitle { width: 360 } }
    Component { id: iconC; SettingsIcon { name: "gearshape.fill" } }

    TestCase {
        name: "Rows"
        when: windowShown

        function item(from, name) {
            if (!from)
                return null
            if (from.objectName === name)
                return from
            const kids = from.children !== undefined ? from.children : []
            for (let i = 0; i < kids.length; ++i) {
                const found = item(kids[i], name)
                if (found)
                    return found
            }
            return null
        }
        function row(extra) {
            const props = { index: 0, title: "Song", subtitle: "", thumb: "", number: 3, current: false,
                            playing: false, stemTag: "", progress: -1, downloaded: false }
            for (const k in extra)
                props[k] = extra[k]
            return createTemporaryObject(rowC, top, props)
        }
        function shown(it) { return it !== null && it.visible }

        function test_withoutMenuNoMoreButtonNoLongPressButTapActs() {
            const r = row({})
            verify(!item(r, "more").visible)
            verify(findChild(r, "actionsMenu") === null)
            let taps = 0
            r.tapped.connect(() => ++taps)
            mouseClick(r, 100, r.height / 2)
            compare(taps, 1)
        }

        function test_menuGivesMoreButtonAndLongPress() {
            const r = row({ menu: Fixture.actionsModel(["Play Next", "Add to Queue"]) })
            verify(item(r, "more").visible)
            // Made on its first opening.
            verify(findChild(r, "actionsMenu") === null)
            // The row's one handler takes the click on "..." as the menu's, not as the row's tap.
            let taps = 0
            r.tapped.connect(() => ++taps)
            mouseClick(item(r, "more"))
            let menu = null
            tryVerify(() => { menu = findChild(r, "actionsMenu"); return menu !== null && menu.opened }, Fixture.hangMs)
            compare(taps, 0)
            menu.close()
        }

        function test_rightClickAndLongPressOpenTheMenuAndOnlyAChoiceRuns() {
            const r = row({ menu: Fixture.actionsModel(["Play Next", "Add to Queue"]) })
            const before = Fixture.runs()
            mouseClick(r, 100, r.height / 2, Qt.RightButton)
            let menu = null
            tryVerify(() => { menu = findChild(r, "actionsMenu"); return menu !== null && menu.opened }, Fixture.hangMs)
            compare(menu.count, 2)
            compare(menu.itemAt(1).title, "Add to Queue")
            mouseClick(menu.itemAt(1))
            tryVerify(() => !menu.visible, Fixture.hangMs)
            compare(Fixture.runs(), before + 1)

            // Held: the menu opens while the button is still down, and letting go chooses nothing.
            mousePress(r, 120, r.height / 2)
            tryVerify(() => menu.opened, Fixture.hangMs)
            mouseRelease(r, 120, r.height / 2)
            compare(Fixture.runs(), before + 1)
            // A click beside the menu closes it without running anything.
            mouseClick(top, top.width - 2, top.height - 2)
            tryVerify(() => !menu.visible, Fixture.hangMs)
            compare(Fixture.runs(), before + 1)
        }

        function test_currentShowsBarsAndAccentTitle() {
            const r = row({ current: true, playing: true })
            verify(shown(item(r, "bars")))
            verify(item(r, "bars").playing)
            verify(Qt.colorEqual(item(r, "lines").titleColor, Env.palette.accent))
            const other = row({ current: false })
            verify(item(other, "bars") === null)
            verify(Qt.colorEqual(item(other, "lines").titleColor, Env.palette.label))
        }

        function test_artRowShowsTheArtistLineAndBarsOverTheArt() {
            const r = row({ showArt: true, number: 0, subtitle: "Artist", current: true, playing: false })
            compare(r.height, 56)
            compare(item(r, "lines").shownSubtitle(), "Artist")
            // One image, read out as the two lines.
            compare(item(r, "lines").Accessible.name, "Song, Artist")
            verify(shown(item(r, "bars")))
            verify(!item(r, "bars").playing)
            const plain = row({ number: 0 })
            compare(plain.height, 40)
            compare(item(plain, "lines").shownSubtitle(), "")
        }

        // The heights are minimums: the lines with their 6 px above and below decide when they need more.
        function test_rowHeightsAreMinimumsAndTheMoreButtonIs34() {
            const cases = [
                { name: "art", props: { showArt: true, number: 0, subtitle: "Artist" }, least: 56 },
                { name: "number", props: { number: 3 }, least: 40 },
                { name: "number with a second line", props: { number: 3, subtitle: "Artist" }, least: 40 },
            ]
            for (const c of cases) {
                const r = row(c.props)
                const lines = item(r, "lines")
                compare(r.height, Math.max(c.least, lines.implicitHeight + 12), c.name)
                verify(r.height >= c.least, c.name)
                lines.titleSize = 40
                // The lines lay out again on the next polish.
                tryVerify(() => r.height > c.least, Fixture.hangMs, c.name + " with large text")
                compare(r.height, lines.implicitHeight + 12, c.name + " with large text")
            }
            const withMenu = row({ menu: Fixture.actionsModel(["Play Next"]) })
            compare(item(withMenu, "more").width, 34)
            compare(item(withMenu, "more").height, 34)
        }

        function test_sectionTitle() {
            const plain = createTemporaryObject(sectionC, top, { title: "Recent Plays" })
            const heading = item(plain, "sectionTitle")
            compare(heading.font.pixelSize, 22)
            compare(heading.font.bold, true)
            compare(heading.x, 20)
            compare(heading.y, 22)
            compare(plain.height, 22 + heading.implicitHeight + 8)
            verify(!item(plain, "seeAll").visible)
            const withAction = createTemporaryObject(sectionC, top, { title: "Recently Added", action: "See All" })
            const see = item(withAction, "seeAll")
            verify(see.visible)
            compare(withAction.width - see.x - see.width, 12)
            verify(item(withAction, "sectionTitle").width <= see.x - 20 - 8)
            let taps = 0
            withAction.actionTapped.connect(() => ++taps)
            mouseClick(see)
            compare(taps, 1)
        }

        function test_settingsIconTile() {
            const tile = createTemporaryObject(iconC, top, { tint: "#FF9500" })
            compare(tile.width, 30)
            compare(tile.height, 30)
            compare(tile.radius, 8)
            fuzzyCompare(tile.color.a, 0.16, 0.005)
            verify(Qt.colorEqual(Qt.rgba(tile.color.r, tile.color.g, tile.color.b, 1), "#FF9500"))
            const glyph = tile.children[0]
            compare(glyph.font.pixelSize, 15)
            compare(glyph.font.weight, Font.DemiBold)
            verify(Qt.colorEqual(glyph.color, "#FF9500"))
        }

        function test_downloadMarks() {
            const ring = row({ progress: 0.4, downloaded: true })
            verify(shown(item(ring, "ring")))
            // A ring that appears stands at its value; it does not sweep up from nothing.
            compare(item(ring, "ring").shown, 0.4)
            verify(item(ring, "downloadedMark") === null)
            const done = row({ progress: -1, downloaded: true })
            verify(item(done, "ring") === null)
            verify(shown(item(done, "downloadedMark")))
            const none = row({})
            verify(item(none, "ring") === null && item(none, "downloadedMark") === null)
        }

        function test_stemTagKeepsItsWholeText() {
            const r = row({ stemTag: "STEMMING", title: "A title far too long for a narrow row of three hundred" })
            r.width = 120
            const tag = item(r, "stemTag")
            verify(tag.visible)
            compare(tag.text, "STEMMING")
            verify(tag.textWidth > 0)
            compare(tag.width, Math.ceil(tag.textWidth) + 8)
            const plain = row({})
            verify(!shown(item(plain, "stemTag")))
        }

        function test_tagOutlineFollowsTheText() {
            const t = createTemporaryObject(tagC, top, { text: "NO STEMS", color: "#ff0000" })
            compare(t.ink, "#ff0000")
            // The outline is painted in the text's colour.
            verify(Qt.colorEqual(grabImage(t).pixel(0, t.height / 2), "#ff0000"))
            const d = createTemporaryObject(tagC, top, { text: "X" })
            verify(Qt.colorEqual(d.ink, Env.palette.label2))
        }

        function test_gridTextsFollowTheColumns() {
            for (const c of [[2, Typography.subheadline], [4, Typography.caption]]) {
                const g = createTemporaryObject(gridC, top, { albums: Fixture.demoAlbums(c[0]) })
                tryVerify(() => item(g.contentItem, "albumCell0") !== null, Fixture.hangMs)
                const cell = item(g.contentItem, "albumCell0")
                compare(item(cell, "albumTitle").font.pixelSize, c[1])
                compare(item(cell, "albumTitle").text, "Album 1")
                compare(item(cell, "albumSubtitle").text, "Artist 1")
                verify(item(cell, "stemFlag").visible)             // 5 of 12
                compare(item(cell, "stemFlag").text, "5/12 STEMS")
                verify(!item(item(g.contentItem, "albumCell1"), "stemFlag").visible)
            }
        }

        function test_outputButtonChoosesAndTurnsActive() {
            const b = createTemporaryObject(outputC, top)
            compare(b.outputs.count, 2)
            verify(!b.outputs.external)
            verify(Qt.colorEqual(findChild(b, "outputIcon").color, b.tint))
            mouseClick(b)
            const menu = findChild(b, "outputMenu")
            tryVerify(() => menu.opened, Fixture.hangMs)
            compare(menu.count, 2)
            compare(menu.itemAt(0).name, "Speakers")
            verify(menu.itemAt(0).checked)
            menu.itemAt(1).triggered()
            verify(b.outputs.external)
            verify(Qt.colorEqual(findChild(b, "outputIcon").color, b.active))
            tryVerify(() => menu.itemAt(1).checked, Fixture.hangMs)
            menu.close()
        }

        function test_artistRowFlag() {
            const a = createTemporaryObject(artistC, top, { title: "Someone", ratingKey: "ar1" })
            verify(!item(a, "stemFlag").visible)
            compare(a.height, 52)
        }
    }
}
