import QtQuick
import Quavora.Components
import Quavora.Library
import QuavoraTest

// A song list, an album grid or a playlist row with the item's action menu open, as a long press opens it.
Rectangle {
    id: page
    property string of: "song"
    color: Env.palette.bg
    Menus { id: menus; ui: Env.ui }
    readonly property var songs: Fixture.demoSongs(true)
    readonly property var albums: Fixture.demoAlbums(2, 4)

    ListView {
        id: songList
        visible: page.of === "song"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 12
        model: page.songs
        delegate: TrackRow {
            width: ListView.view.width
            showArt: true
            menuFor: (row) => menus.track(page.songs, row)
        }
    }
    AlbumGrid {
        id: grid
        visible: page.of === "album"
        anchors.fill: parent
        anchors.topMargin: 12
        albums: page.albums
        menuFor: (row) => menus.album(page.albums, row)
    }
    ThemedRow {
        id: playlistRow
        visible: page.of === "playlist"
        width: parent.width
        height: 64
        y: 12
        Artwork { x: 16; anchors.verticalCenter: parent.verticalCenter; size: 48; placeholder: "music.note.list" }
        Text {
            x: 76
            anchors.verticalCenter: parent.verticalCenter
            text: "Road Trip"
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: Env.palette.label
        }
        OptionalMenu { id: playlistMenu; items: menus.playlist("s1~500", "Road Trip", "", 12, false) }
    }
    Timer {
        interval: 150
        running: true
        onTriggered: {
            if (page.of === "playlist") {
                playlistMenu.open(120, 40)
                return
            }
            // The first row's or cell's menu, where a long press would open it.
            const holder = (page.of === "song" ? songList : grid).itemAtIndex(0)
            if (holder && holder.openMenu !== undefined) {
                holder.openMenu(120, 40)
                return
            }
            for (let i = 0; holder && i < holder.children.length; ++i)
                if (holder.children[i].open !== undefined && holder.children[i].items !== undefined)
                    holder.children[i].open(120, 40)
        }
    }
}
