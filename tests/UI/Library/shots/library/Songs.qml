import QtQuick
import Quavora.Components
import QuavoraTest

// Song rows in every state a row shows: the playing song, stem tags, a download ring and mark.
Rectangle {
    id: page
    property bool showArt: true
    property bool menus: true
    property bool playing: true
    readonly property var actions: Fixture.actionsModel(["Play Next", "Add to Queue"])
    color: Env.palette.bg
    Component.onCompleted: Fixture.setPlaying(playing)
    ListView {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 12
        model: Fixture.demoSongs(page.showArt)
        delegate: TrackRow {
            width: ListView.view.width
            showArt: page.showArt
            menu: page.menus ? page.actions : null
        }
    }
}
