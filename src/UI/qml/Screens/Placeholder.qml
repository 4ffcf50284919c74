import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora

// A screen not built yet: names its screen, its route and the route's values ("AlbumPage · Title").
// Tab roots may list routes to open, so every route can be reached.
Page {
    id: screen
    property var route: undefined
    property string name: ""
    property string detail: route !== undefined ? route.label : ""
    property bool links: false
    property bool settingsLinks: false
    readonly property Ui ui: Env.ui
    readonly property var pal: Env.palette
    readonly property bool canGoBack: StackView.view !== null && StackView.index > 0
    // Room for the floating mini player.
    readonly property real room: StackView.view ? StackView.view.room : 0
    objectName: "placeholder"

    background: Rectangle { color: screen.pal.bg }

    header: Item {
        implicitHeight: 52
        Row {
            anchors.fill: parent
            anchors.leftMargin: screen.canGoBack ? 4 : 20
            spacing: 4
            Item {
                visible: screen.canGoBack
                width: 44; height: parent.height
                Icon {
                    anchors.centerIn: parent
                    name: "chevron.left"
                    color: screen.Material.accent
                }
                TapHandler { onTapped: screen.ui.pop() }
                objectName: "backButton"
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 60
                text: screen.detail !== "" ? screen.detail : screen.name
                textFormat: Text.PlainText
                font.pixelSize: screen.canGoBack ? Typography.body : Typography.title2
                font.weight: Font.Bold
                color: screen.pal.label
                elide: Text.ElideRight
            }
        }
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        clip: true
        model: screen.links ? (screen.settingsLinks ? settingsRoutes : libraryRoutes) : []
        header: Column {
            width: list.width
            padding: 20
            spacing: 6
            Label {
                // The header already names a root screen.
                visible: screen.detail !== ""
                text: screen.name
                textFormat: Text.PlainText
                font.pixelSize: Typography.title3
                font.weight: Font.DemiBold
                color: screen.pal.label
                width: parent.width - 40
                elide: Text.ElideRight
            }
            Label {
                text: "Not built yet"
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                color: screen.pal.label2
            }
        }
        delegate: Rectangle {
            id: row
            required property int index
            required property var modelData
            objectName: "link" + index
            width: ListView.view.width
            height: 48
            color: screen.pal.bg
            Label {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: chevron.left
                text: row.modelData.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: screen.pal.label
                elide: Text.ElideRight
            }
            Label {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "›"
                textFormat: Text.PlainText
                font.pixelSize: Typography.title2
                color: screen.pal.label3
            }
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: parent.right
                height: 1
                color: screen.pal.separator
            }
            TapHandler { onTapped: screen.ui.push(screen.ui.route(row.modelData.kind, row.modelData.texts)) }
        }
    }

    readonly property var libraryRoutes: [
        { title: "Artists", kind: Route.Artists, texts: [] },
        { title: "Albums", kind: Route.Albums, texts: [] },
        { title: "Songs", kind: Route.Songs, texts: [] },
        { title: "Recently Added", kind: Route.RecentlyAdded, texts: [] },
        { title: "Playlists", kind: Route.Playlists, texts: [] },
        { title: "Genres", kind: Route.Genres, texts: [] },
        { title: "Genre: Jazz", kind: Route.GenrePage, texts: ["Jazz"] },
        { title: "Artist: Ann Arbor", kind: Route.ArtistPage, texts: ["a1", "Ann Arbor"] },
        { title: "Album: Blue Hour", kind: Route.AlbumPage, texts: ["al1", "Blue Hour"] },
        { title: "Playlist: Road Trip", kind: Route.PlaylistPage, texts: ["p1", "Road Trip"] },
        { title: "Stem Playlist", kind: Route.StemPlaylistPage, texts: ["sp1"] },
        { title: "Downloads", kind: Route.Downloads, texts: [] },
        { title: "Download Queue", kind: Route.DownloadQueue, texts: [] },
        { title: "Internet Radio", kind: Route.WebRadio, texts: [] }
    ]
    readonly property var settingsRoutes: [
        { title: "Music Servers", kind: Route.Servers, texts: [] },
        { title: "Server List", kind: Route.ServerList, texts: [] },
        { title: "New Plex Server", kind: Route.Server, texts: ["new-plex"] },
        { title: "Stem Server", kind: Route.StemServer, texts: [] },
        { title: "Stem Quality", kind: Route.Quality, texts: [] },
        { title: "Storage", kind: Route.Storage, texts: [] },
        { title: "Appearance", kind: Route.Appearance, texts: [] },
        { title: "Library Layout", kind: Route.LibraryLayout, texts: [] },
        { title: "Tab Bar", kind: Route.TabBar, texts: [] },
        { title: "Equaliser", kind: Route.Eq, texts: [] },
        { title: "Equaliser Filters", kind: Route.EqFilters, texts: ["default"] },
        { title: "Equaliser Filter", kind: Route.EqFilterPage, texts: ["default", "f1"] },
        { title: "Now Playing Options", kind: Route.NowPlayingOptions, texts: [] },
        { title: "Mix Presets", kind: Route.StemEditor, texts: [] },
        { title: "About", kind: Route.About, texts: [] }
    ]
}
