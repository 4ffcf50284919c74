import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Playlists

// One server playlist: its head, Play and Shuffle, its songs (each can leave the playlist) and its
// menu; in editing mode the songs are deleted and reordered on the device and "Done" saves them.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "PlaylistScreen"
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property PlaylistPageModel page: pageModel
    objectName: "playlistScreen"

    PlaylistMenus { id: menus; ui: screen.ui }
    PlaylistPageModel {
        id: pageModel
        route: screen.route
        ui: screen.ui
    }

    title: pageModel.showBarTitle ? pageModel.title : ""
    largeTitle: false
    tools: [
        PlaylistBarTools {
            editing: pageModel.editing
            saving: pageModel.saving
            menu: menus.playlistPage(pageModel)
            onDone: pageModel.commit()
        }
    ]

    Component {
        id: head
        PlaylistHeader {
            width: ListView.view ? ListView.view.width : screen.width
            thumb: pageModel.thumb
            title: pageModel.title
            summary: pageModel.summary
            showPlay: !pageModel.editing
            onPlay: pageModel.play()
            onShuffle: pageModel.shuffle()
        }
    }

    ThemedList {
        id: list
        objectName: "playlistSongs"
        visible: !pageModel.editing
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        model: pageModel
        header: head
        // The head takes its height after the first layout: keep the top in view until the listener
        // scrolls.
        property bool moved: false
        onMovementStarted: moved = true
        onOriginYChanged: if (!moved) contentY = originY
        delegate: TrackRow {
            id: entry
            x: 20
            width: ListView.view.width - 26
            showArt: true
            menuFor: (r) => menus.playlistTrack(pageModel, r)
            onTapped: pageModel.playRow(entry.index)
            RowLine { inset: 60; overhang: 6; color: screen.pal.separator }
        }
        footer: Column {
            width: list.width
            LoadStateRow { width: parent.width; load: pageModel.load }
            Item { width: 1; height: 24 }
        }
    }

    Loader {
        objectName: "editLoader"
        active: pageModel.editing
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        sourceComponent: PlaylistEditView {
            edit: pageModel.edit
            header: head
            Component.onCompleted: forceActiveFocus()
        }
    }

    PageShown { page: screen; onShown: pageModel.start() }
}
