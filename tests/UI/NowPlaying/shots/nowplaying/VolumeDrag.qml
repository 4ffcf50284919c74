import QtQuick
import Quavora.Components
import Quavora.NowPlaying

// The full screen while a finger drags the bar up from 50 % to 85 %.
NowPlayingScreen {
    id: screen
    function find(from, name) {
        if (from.objectName === name)
            return from
        for (let i = 0; i < from.children.length; ++i) {
            const found = find(from.children[i], name)
            if (found)
                return found
        }
        return null
    }
    Timer {
        interval: 200
        running: true
        onTriggered: {
            const bar = screen.find(screen, "progressVolumeBar")
            bar.gesture.change(0, -9, 100, App.player.master)
            bar.gesture.change(0, -88.2, 100, 0.5)
        }
    }
}
