import QtQuick
import Quavora.Components
import Quavora.Shell
import QuavoraTest

// The mini player card over the bottom of a page, a third of the way through the song.
Rectangle {
    id: page
    property bool buffering: false
    color: Env.palette.groupedBg
    Component.onCompleted: {
        Fixture.putArt("q1", "#c0704a", "cached")
        Fixture.setQueue(12, 0)
        Fixture.setNowPlaying({ positionMs: 71000, durationMs: 215000, playing: true, buffering: buffering })
    }
    MiniPlayer {
        width: parent.width
    }
}
