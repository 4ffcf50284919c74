import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quavora.Components
import Quavora.Library

// The Library tab's start page: one list of the sections in the listener's order (recent plays, new
// songs, album anniversaries, stations, browse), or the invitation to connect a server. Each row kind
// draws through its own component.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "LibraryHome"
    readonly property string detail: ""
    readonly property Ui ui: Env.ui
    readonly property LibraryHomeModel home: homeModel
    objectName: "libraryHome"

    LibraryHomeModel {
        id: homeModel
        onToast: (text, icon) => screen.ui.overlays.toast(text, icon)
    }
    Menus { id: menus; ui: screen.ui }

    function openAlbum(grid, row) {
        const r = homeModel.albumRoute(grid, row)
        if (r !== undefined)
            screen.ui.push(r)
    }

    title: "Library"

    ListView {
        id: list
        objectName: "homeList"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        clip: true
        model: homeModel
        footer: Item { width: 1; height: 24 }
        delegate: Loader {
            id: row
            required property int index
            required property string kind
            required property string title
            required property string icon
            required property string action
            required property bool last
            required property string text
            required property int place
            objectName: "homeRow_" + kind + "_" + index
            width: ListView.view.width
            sourceComponent: kind === "title" ? titleRow
                           : kind === "shelf" ? shelfRow
                           : kind === "songs" ? songsRow
                           : kind === "date" ? dateRow
                           : kind === "loading" ? loadingRow
                           : kind === "error" ? errorRow
                           : kind === "note" ? noteRow
                           : kind === "grid" ? gridRow
                           : kind === "station" || kind === "browse" ? navRow
                           : kind === "invite" ? inviteRow : null
        }
    }

    Component {
        id: titleRow
        SectionTitle {
            readonly property var row: parent
            title: row ? row.title : ""
            action: row ? row.action : ""
            onActionTapped: screen.ui.push(homeModel.route(Route.RecentlyAdded))
        }
    }
    Component {
        id: shelfRow
        // The shelf's rows with the gaps between them; the grid keeps a last gap of its own to fit its
        // rows, and that one hangs below.
        Item {
            height: shelf.rows * shelf.cellHeight - shelf.rowGap
            RecentShelf {
                id: shelf
                width: parent.width
                albums: homeModel.played
                menuFor: (r) => menus.album(homeModel.played, r)
                onOpen: (r) => screen.openAlbum(homeModel.played, r)
            }
        }
    }
    Component {
        id: songsRow
        Column {
            Repeater {
                model: homeModel.added
                delegate: TrackRow {
                    id: song
                    x: 20
                    width: screen.width - 26
                    showArt: true
                    menuFor: (r) => menus.track(homeModel.added, r)
                    onTapped: homeModel.playRecent(index)
                    RowLine {
                        visible: song.index < homeModel.added.count - 1
                        inset: 60
                        color: screen.pal.separator
                    }
                }
            }
        }
    }
    Component {
        id: dateRow
        Item {
            readonly property var row: parent
            implicitHeight: date.implicitHeight + 10
            Text {
                id: date
                objectName: "todayDate"
                x: 20
                width: parent.width - 40
                text: row ? row.text : ""
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                color: screen.pal.label2
            }
        }
    }
    Component {
        id: loadingRow
        LoadingRow { objectName: "loadingRow" }
    }
    Component {
        id: errorRow
        ErrorRow {
            readonly property var row: parent
            failure: row ? row.text : ""
            onRetry: homeModel.retry()
        }
    }
    Component {
        id: noteRow
        Item {
            readonly property var row: parent
            implicitHeight: note.implicitHeight + 12
            Text {
                id: note
                objectName: "birthdayNote"
                x: 20
                width: parent.width - 40
                text: row ? row.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: Typography.subheadline
                color: screen.pal.label2
            }
        }
    }
    Component {
        id: gridRow
        AlbumGrid {
            objectName: "birthdayGrid"
            albums: homeModel.anniversaries
            interactive: false
            implicitHeight: contentHeight
            menuFor: (r) => menus.album(homeModel.anniversaries, r)
            onOpen: (r) => screen.openAlbum(homeModel.anniversaries, r)
        }
    }
    Component {
        id: navRow
        LibraryRow {
            readonly property var row: parent
            objectName: row ? "libraryRow_" + row.title : ""
            icon: row ? row.icon : ""
            title: row ? row.title : ""
            last: row ? row.last : false
            onTapped: {
                if (row.kind === "station") {
                    homeModel.playStation(row.place)
                } else {
                    const r = homeModel.browseRoute(row.place)
                    if (r !== undefined)
                        screen.ui.push(r)
                }
            }
        }
    }
    Component {
        id: inviteRow
        EmptyState {
            objectName: "connectInvite"
            icon: "server.rack"
            title: "Connect a Server"
            message: "Add your Plex or Jellyfin server to browse your music. Stems come from velquist on the same box."
            action: "Connect"
            onTriggered: screen.ui.push(homeModel.route(Route.Servers))
        }
    }

    Connections {
        target: screen.ui
        function onSceneActivated(fromBackground) { homeModel.sceneActivated(fromBackground) }
    }
    Component.onCompleted: homeModel.start()
}
