import QtQuick
import QtTest
import Quavora.Components
import QuavoraTest

Item {
    id: top
    width: 200
    height: 200

    Component { id: barsC; PlayingBars {} }
    Component { id: ringC; ProgressRing { size: 16 } }

    SignalSpy { id: frames; target: top.Window.window; signalName: "frameSwapped" }

    TestCase {
        name: "PlayingBars"
        when: windowShown

        // Repeater items have no object parent, so findChild misses them: walk the items instead.
        function item(from, name) {
            if (!from)
                return null
            if (from.objectName === name)
                return from
            for (let i = 0; i < from.children.length; ++i) {
                const found = item(from.children[i], name)
                if (found)
                    return found
            }
            return null
        }
        function heights(b) { return [0, 1, 2].map(i => item(b, "bar" + i).height) }

        function test_pausedBarsStandStill() {
            const b = createTemporaryObject(barsC, top, { playing: false })
            const h = heights(b)
            fuzzyCompare(h[0], 16 * 0.30, 0.001)
            fuzzyCompare(h[1], 16 * 0.45, 0.001)
            fuzzyCompare(h[2], 16 * 0.60, 0.001)
            fuzzyCompare(item(b, "bar2").x + item(b, "bar2").width, 16, 0.001) // the bars span the width
            verify(!BarsClock.running)
        }

        function test_playingBarsMoveAtMost30TimesASecond() {
            const b = createTemporaryObject(barsC, top, { playing: true })
            verify(BarsClock.running)
            wait(100)
            frames.clear()
            const ticks = BarsClock.ticks
            const before = heights(b)
            const start = Date.now()
            wait(1000)
            tryVerify(() => frames.count >= 5, Fixture.hangMs, "frames: " + frames.count)
            // At most 30 a second of the time it took (a busy machine takes longer), one more under way.
            const most = 30 * (Date.now() - start) / 1000 + 1
            verify(frames.count <= most, "frames: " + frames.count + " of at most " + most)
            verify(BarsClock.ticks - ticks <= most, "ticks: " + (BarsClock.ticks - ticks))
            verify(heights(b).some((h, i) => Math.abs(h - before[i]) > 0.01))
            b.playing = false
            verify(!BarsClock.running)
        }

        function test_nothingPlayingDrawsNoFrames() {
            const paused = createTemporaryObject(barsC, top, { playing: false })
            const hidden = createTemporaryObject(barsC, top, { playing: true, visible: false })
            verify(!BarsClock.running)
            wait(100)
            frames.clear()
            wait(1000)
            compare(frames.count, 0)
            hidden.visible = true                 // shown while playing: the clock runs
            verify(BarsClock.running)
            hidden.destroy()
            tryVerify(() => !BarsClock.running, Fixture.hangMs)
        }

        function test_ringClampsItsProgress() {
            const full = createTemporaryObject(ringC, top, { progress: 1.5 })
            const empty = createTemporaryObject(ringC, top, { progress: -0.2 })
            tryCompare(full, "sweep", 360, Fixture.hangMs)
            tryCompare(empty, "sweep", 0, Fixture.hangMs)
            full.progress = 0.5
            tryCompare(full, "sweep", 180, Fixture.hangMs)  // animated over 0.2 s
        }
    }
}
