import QtQuick
import QtTest
import Quavora.Components
import QuavoraTest

Item {
    id: top
    width: 300
    height: 300

    Component { id: artC; Artwork { size: 48 } }

    TestCase {
        name: "Artwork"
        when: windowShown

        function make(thumb) { return createTemporaryObject(artC, top, { thumb: thumb }) }
        // The placeholder's fill, drawn where the image would be.
        function placeholderShown(a) {
            return Qt.colorEqual(grabImage(a).pixel(a.width / 2, 3), Env.palette.placeholder)
        }
        function centre(a) {
            const img = grabImage(a)
            return img.pixel(a.width / 2 + 4, a.height / 2 + 4)
        }

        function test_cachedImageIsInTheFirstFrame() {
            Fixture.putArt("/t/hit", "#d02020", "cached")
            const loads = Fixture.artLoads()
            let placeholderFrames = 0
            let frames = 0
            const a = make("/t/hit")
            const onFrame = () => { ++frames; if (!a.hasImage) ++placeholderFrames }
            top.Window.window.frameSwapped.connect(onFrame)
            verify(a.hasImage)                    // set before any frame is drawn
            tryVerify(() => frames > 0, Fixture.hangMs)
            top.Window.window.frameSwapped.disconnect(onFrame)
            compare(placeholderFrames, 0)
            verify(Qt.colorEqual(centre(a), "#d02020"))
            compare(Fixture.artLoads(), loads)    // memory answered; nothing loaded
        }

        function test_missShowsThePlaceholderThenTheImage() {
            Fixture.putArt("/t/slow", "#2040d0", "load", 150)
            const loads = Fixture.artLoads()
            const a = make("/t/slow")
            verify(!a.hasImage)
            verify(placeholderShown(a))
            tryVerify(() => a.hasImage, Fixture.hangMs)
            verify(!placeholderShown(a))
            compare(Fixture.artLoads(), loads + 1)
            verify(Qt.colorEqual(centre(a), "#2040d0"))
        }

        function test_addressChangeStartsAgainAndDropsTheLateImage() {
            Fixture.putArt("/t/late", "#20b040", "load", 300)
            Fixture.putArt("/t/new", "#e0c020", "cached")
            const a = make("/t/late")
            const gen = a.image.generation
            verify(!a.hasImage)
            a.thumb = "/t/new"
            verify(a.hasImage)                    // the cached image at once
            compare(a.image.generation, gen + 1)
            wait(500)                             // the old address answers meanwhile
            verify(Qt.colorEqual(centre(a), "#e0c020"))
            Fixture.putArt("/t/other", "#808080", "load", 100)
            a.thumb = "/t/other"
            verify(!a.hasImage)                   // a miss: the placeholder again
            tryVerify(() => a.hasImage, Fixture.hangMs)
        }

        function test_failedLoadKeepsThePlaceholder() {
            Fixture.putArt("/t/fail", "#000000", "fail")
            const loads = Fixture.artLoads()
            const a = make("/t/fail")
            tryVerify(() => Fixture.artLoads() === loads + 1, Fixture.hangMs, "the load ran")
            wait(50)
            verify(!a.hasImage)
            verify(placeholderShown(a))
        }

        function test_noThumbNeverCallsTheLoader() {
            const loads = Fixture.artLoads()
            const a = make("")
            wait(50)
            verify(!a.hasImage)
            verify(placeholderShown(a))
            compare(Fixture.artLoads(), loads)
        }

        function test_clipIsPaintedOncePerImageSizeAndShape() {
            Fixture.putArt("/t/shape", "#a040a0", "cached")
            const a = make("/t/shape")
            compare(a.image.shapings, 1)
            a.corner = 5                          // unchanged
            compare(a.image.shapings, 1)
            a.circle = true
            compare(a.image.shapings, 2)
            const img = grabImage(a)              // a circle leaves its corners empty
            verify(!Qt.colorEqual(img.pixel(1, 1), "#a040a0"))
        }
    }
}
