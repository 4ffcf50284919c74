import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Library

// Every song of the libraries in the chosen order (or, for the recently added route, newest first),
// paged as rows near the end come on screen; Play, Shuffle and a tap queue from it.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "SongsScreen"
    // The route and its values, as the shell names them ("GenrePage · Jazz").
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property bool recent: route !== undefined && route.kind === Route.RecentlyAdded
    // A row's action menu (function(row) giving a SheetActionModel): the song's own.
    property var menuFor: (row) => menus.track(songsModel, row)
    readonly property Ui ui: Env.ui
    readonly property SongsModel songs: songsModel
    objectName: "songsScreen"

    Menus { id: menus; ui: screen.ui }
    SongsModel {
        id: songsModel
        recent: screen.recent
        onToast: (text, icon) => screen.ui.overlays.toast(text, icon)
    }

    title: screen.recent ? "Recently Added" : "Songs"
    tools: [
        SortMenu {
            visible: !screen.recent
            sort: songsModel.sort
            filter: songsModel.filter
        }
    ]

    ThemedList {
        id: list
        objectName: "songsList"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        model: songsModel
        header: Column {
            width: list.width
            visible: songsModel.count > 0
            height: visible ? implicitHeight : 0
            // The header grows once rows arrive: keep it in view rather than above the first row.
            onHeightChanged: list.positionViewAtBeginning()
            Text {
                objectName: "countLine"
                visible: songsModel.countLine !== ""
                x: 20
                height: visible ? 28 : 0
                verticalAlignment: Text.AlignVCenter
                text: songsModel.countLine
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                color: screen.pal.label2
            }
            PlayShuffle {
                width: parent.width
                onPlay: songsModel.play()
                onShuffle: songsModel.shuffleAll()
            }
            Item { width: 1; height: 10 }
        }
        delegate: TrackRow {
            id: row
            x: 20
            width: ListView.view.width - 26
            showArt: true
            menuFor: screen.menuFor
            onTapped: songsModel.playRow(index)
            Component.onCompleted: songsModel.rowShown(index)
            ListView.onReused: songsModel.rowShown(index)
            Rectangle {
                x: 60
                width: parent.width - 54
                height: 1
                anchors.bottom: parent.bottom
                color: screen.pal.separator
            }
        }
        footer: Column {
            width: list.width
            LoadingRow {
                objectName: "loadingRow"
                visible: songsModel.loading
                width: parent.width
                height: visible ? implicitHeight : 0
            }
            Loader {
                width: parent.width
                active: songsModel.failed
                sourceComponent: ErrorRow {
                    width: parent ? parent.width : 0
                    failure: songsModel.error
                    onRetry: songsModel.retry()
                }
            }
        }
    }

    PageShown { page: screen; onShown: songsModel.start() }
}
