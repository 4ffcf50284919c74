import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Playlists

// The listener's playlists of both kinds behind one switch: the servers' playlists in the chosen
// order, the stem playlists kept on this device in theirs; "+" starts one of the kind on show.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "PlaylistsScreen"
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property PlaylistsModel playlists: playlistsModel
    readonly property bool stem: playlistsModel.kind === PlaylistsModel.Stem
    objectName: "playlistsScreen"

    PlaylistsModel { id: playlistsModel; ui: screen.ui }
    Menus { id: menus; ui: screen.ui }

    title: "Playlists"
    tools: [
        SortMenu {
            sort: screen.stem ? playlistsModel.stemSort : playlistsModel.sort
            filter: playlistsModel.filter
        },
        Item {
            objectName: "newPlaylist"
            width: 36
            height: 36
            Icon {
                anchors.centerIn: parent
                name: "plus"
                size: 22
                color: Material.accent
            }
            TapHandler { onTapped: playlistsModel.add() }
        }
    ]

    // The kind switch.
    TabBar {
        id: kinds
        objectName: "kindPicker"
        Accessible.name: "Kind"
        x: 20
        y: 0
        width: parent.width - 40
        currentIndex: playlistsModel.kind
        onCurrentIndexChanged: if (currentIndex !== playlistsModel.kind) playlistsModel.kind = currentIndex
        Material.accent: screen.pal.accent
        background: Rectangle { color: screen.pal.fill; radius: 8 }
        Repeater {
            model: ["Plex", "Stem"]
            TabButton {
                id: kindTab
                required property string modelData
                required property int index
                objectName: "kind" + modelData
                background: Ink { control: kindTab }
                contentItem: Text {
                    text: parent.modelData
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.Medium
                    color: parent.index === playlistsModel.kind ? screen.pal.accent : screen.pal.label
                }
            }
        }
    }

    ThemedList {
        id: serverList
        objectName: "serverPlaylists"
        visible: !screen.stem
        anchors.fill: parent
        anchors.topMargin: kinds.height + 8
        anchors.bottomMargin: screen.room
        model: playlistsModel
        header: Column {
            width: serverList.width
            LoadStateRow { width: parent.width; load: playlistsModel.load }
            EmptyState {
                objectName: "noPlaylists"
                visible: playlistsModel.load.state === ListLoad.Ok && playlistsModel.count === 0
                height: visible ? implicitHeight : 0
                width: parent.width
                icon: "music.note.list"
                title: "No Playlists"
                message: "Right-click any song, album, artist or playlist and choose \u201CAdd to Playlist\u201D, or + to make one from your queue. They sync with your music server."
            }
        }
        delegate: PlaylistRow {
            id: serverRow
            required property int index
            required property var model
            objectName: "playlistRow" + index
            width: ListView.view.width
            title: model.title
            countText: model.countText
            thumb: model.thumb
            badge: model.smart ? "SMART" : ""
            onClicked: screen.ui.push(playlistsModel.route(index))
            OptionalMenu {
                items: menus.playlist(serverRow.model.ratingKey, serverRow.model.title, serverRow.model.thumb,
                                      serverRow.model.trackCount, serverRow.model.smart)
            }
        }
        footer: Item { width: 1; height: 24 }
    }

    ThemedList {
        id: stemList
        objectName: "stemPlaylists"
        visible: screen.stem
        anchors.fill: parent
        anchors.topMargin: kinds.height + 8
        anchors.bottomMargin: screen.room
        model: playlistsModel.stems
        header: EmptyState {
            objectName: "noStemPlaylists"
            visible: playlistsModel.stems.count === 0
            height: visible ? implicitHeight : 0
            width: stemList.width
            icon: "slider.horizontal.3"
            title: "No Stem Playlists"
            message: "Each song plays with its own mix, like an instrumental or a cappella. Right-click any song and choose \u201CAdd to Stem Playlist\u201D, or copy a Plex playlist with +."
        }
        delegate: StemPlaylistRow {
            id: stemRow
            required property int index
            required property var model
            objectName: "stemPlaylistRow" + index
            width: ListView.view.width
            title: model.title
            countText: model.countText
            thumb: model.thumb
            onClicked: playlistsModel.openStem(index)
            OptionalMenu { items: menus.stemPlaylist(stemRow.model.listId, false) }
        }
        footer: Item { width: 1; height: 24 }
    }

    PageShown { page: screen; onShown: playlistsModel.start() }
}
