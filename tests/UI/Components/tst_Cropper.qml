import QtQuick
import QtTest
import Quavora.Components
import QuavoraTest

Item {
    id: top
    width: 430
    height: 932

    Component { id: cropperC; CoverCropper { anchors.fill: parent } }

    TestCase {
        name: "Cropper"
        when: windowShown

        function test_aMouseDragAndCtrlWheelStayWithinTheLimits() {
            const c = createTemporaryObject(cropperC, top, { image: Fixture.photo(3000, 2000) })
            const m = c.model
            const area = findChild(c, "cropArea")
            tryVerify(() => m.side === area.side && m.side > 1, Fixture.hangMs)
            const limit = (m.shownWidth - m.side) / 2
            verify(limit > 0)
            // Far to the right: the photo's left edge stops on the square's.
            const cx = area.width / 2, cy = area.height / 2
            mousePress(area, cx, cy)
            for (let i = 1; i <= 10; ++i)
                mouseMove(area, cx + i * 40, cy + i * 10)
            mouseRelease(area, cx + 400, cy + 100)
            tryVerify(() => Math.abs(m.offsetX - limit) < 0.01, Fixture.hangMs)
            compare(m.offsetY, 0)
            // Ctrl and the wheel zoom in, never past six.
            for (let i = 0; i < 20; ++i)
                mouseWheel(area, cx, cy, 0, 480, Qt.NoButton, Qt.ControlModifier)
            compare(m.zoom, 6)
            // The wheel alone leaves the zoom.
            mouseWheel(area, cx, cy, 0, -480)
            compare(m.zoom, 6)
            for (let i = 0; i < 20; ++i)
                mouseWheel(area, cx, cy, 0, -480, Qt.NoButton, Qt.ControlModifier)
            compare(m.zoom, 1)
            verify(Math.abs(m.offsetX) <= limit + 0.01)
            // Reset eases the photo back to the centre and keeps the size.
            m.outSize = 600
            mouseClick(findChild(c, "cropReset"))
            compare(m.offsetX, 0)
            const photo = findChild(c, "cropPhoto")
            tryVerify(() => Math.abs(photo.x - (area.width - photo.width) / 2) < 1, Fixture.hangMs)
            compare(m.outSize, 600)
        }

        function test_cancelEndsAtOnceAndApplyDelivers() {
            const c = createTemporaryObject(cropperC, top, { image: Fixture.photo(400, 300) })
            const cancelled = createTemporaryObject(spyC, top, { target: c, signalName: "cancelled" })
            const finished = createTemporaryObject(spyC, top, { target: c, signalName: "finished" })
            mouseClick(findChild(c, "cropCancel"))
            compare(cancelled.count, 1)
            mouseClick(findChild(c, "cropApply"))
            tryCompare(finished, "count", 1, Fixture.hangMs)
            verify(finished.signalArguments[0][0].byteLength > 0)
            compare(findChild(c, "cropCaption").text, c.model.sizeCaption)
        }

        Component { id: spyC; SignalSpy {} }
    }
}
