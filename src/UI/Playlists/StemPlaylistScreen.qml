import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Playlists

// One stem playlist, read from the store as it changes: its head, Play and Shuffle, every entry with
// its mix, and its menu; in editing mode the entries are deleted and reordered, and "Done" stores them.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "StemPlaylistScreen"
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property StemPlaylistPageModel page: pageModel
    objectName: "stemPlaylistScreen"

    PlaylistMenus { id: menus; ui: screen.ui }
    StemPlaylistPageModel {
        id: pageModel
        route: screen.route
        ui: screen.ui
    }

    title: pageModel.showBarTitle ? pageModel.title : ""
    largeTitle: false
    tools: [
        PlaylistBarTools {
            visible: !pageModel.gone
            editing: pageModel.editing
            menu: pageModel.gone ? null : menus.stemPlaylistPage(pageModel)
            onDone: pageModel.commit()
        }
    ]

    Component {
        id: head
        PlaylistHeader {
            width: ListView.view ? ListView.view.width : screen.width
            placeholder: "slider.horizontal.3"
            thumb: pageModel.thumb
            title: pageModel.title
            summary: pageModel.summary
            showPlay: !pageModel.editing && pageModel.ready
            onPlay: pageModel.play()
            onShuffle: pageModel.shuffle()
        }
    }

    EmptyState {
        objectName: "playlistGone"
        visible: pageModel.gone
        anchors.centerIn: parent
        width: parent.width
        icon: "slider.horizontal.3"
        title: "Playlist Gone"
        message: "This stem playlist was deleted."
    }

    ThemedList {
        id: list
        objectName: "stemPlaylistSongs"
        visible: !pageModel.gone && !pageModel.editing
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
            menuFor: (r) => menus.stemItem(pageModel.listId, pageModel.uidAt(r))
            onTapped: pageModel.playRow(entry.index)
            RowLine { inset: 60; overhang: 6; color: screen.pal.separator }
        }
        footer: EmptyState {
            objectName: "noSongs"
            visible: !pageModel.ready
            height: visible ? implicitHeight : 24
            width: list.width
            icon: "slider.horizontal.3"
            title: "No Songs"
            message: "Right-click any song, album or playlist and choose \u201CAdd to Stem Playlist\u201D."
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
}
