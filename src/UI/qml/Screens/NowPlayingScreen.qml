import QtQuick
import QtQuick.Controls
import Quavora

// The now-playing view (its own issue fills it): full in the cover, docked in the second pane.
Placeholder {
    property bool docked: false
    objectName: docked ? "nowPlayingDocked" : "nowPlayingFull"
    name: "NowPlayingScreen"
    detail: App.player.hasCurrent ? "Now Playing · " + App.player.currentKey : "Not Playing"
}
