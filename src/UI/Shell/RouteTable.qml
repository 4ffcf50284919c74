import QtQuick
import Quavora.Shell

// Which screen each route and each tab root opens.
QtObject {
    id: table

    // Indexed by Route.Kind, in its order.
    readonly property var screens: [
        "ArtistsScreen", "AlbumsScreen", "SongsScreen", "SongsScreen", "PlaylistsScreen", "GenresScreen",
        "DownloadsScreen", "DownloadQueueScreen", "TabBarScreen", "WebRadioScreen", "EqScreen",
        "EqFiltersScreen", "EqFilterPage", "ServersScreen", "ServerListScreen", "ServerScreen",
        "StemServerScreen", "QualityScreen", "StorageScreen", "AppearanceScreen", "NowPlayingOptionsScreen",
        "StemEditorScreen", "LibraryLayoutScreen", "AboutScreen", "GenreScreen", "ArtistScreen",
        "AlbumScreen", "PlaylistScreen", "StemPlaylistScreen"
    ]
    readonly property var destinations: [
        artistsScreen, albumsScreen, songsScreen, songsScreen, playlistsScreen,
        genresScreen, downloadsScreen, downloadQueueScreen, tabBarScreen, webRadioScreen,
        eqScreen, eqFiltersScreen, eqFilterPage, serversPage, serverListPage,
        serverPage, stemServerPage, qualityScreen, storageScreen, appearanceScreen,
        nowPlayingOptions, stemEditor, libraryLayoutScreen, aboutScreen, genreScreen,
        artistScreen, albumScreen, playlistScreen, stemPlaylistScreen
    ]
    // Indexed by Tab, in its order. Addresses as strings: a stack's first item takes a component or a
    // string, not a url.
    readonly property var roots: [
        libraryHome, songsRoot, albumsRoot, artistsRoot, genresRoot, playlistsRoot, searchRoot,
        downloadsRoot, settingsRoot
    ]

    function destination(route) { return destinations[route.kind] }
    function root(tab) { return roots[tab] }
    function screenName(kind) { return screens[kind] }

    // Built screens by address: their types and modules load on the first push, not with the window.
    readonly property url stemEditor: Qt.resolvedUrl("../NowPlaying/StemEditorScreen.qml")
    readonly property url serversPage: Qt.resolvedUrl("../Settings/ServersScreen.qml")
    readonly property url serverListPage: Qt.resolvedUrl("../Settings/ServerListScreen.qml")
    readonly property url serverPage: Qt.resolvedUrl("../Settings/ServerScreen.qml")
    readonly property url stemServerPage: Qt.resolvedUrl("../Settings/StemServerScreen.qml")
    readonly property url eqScreen: Qt.resolvedUrl("../Equaliser/EqScreen.qml")
    readonly property url eqFiltersScreen: Qt.resolvedUrl("../Equaliser/EqFiltersScreen.qml")
    readonly property url eqFilterPage: Qt.resolvedUrl("../Equaliser/EqFilterPage.qml")
    readonly property url nowPlayingOptions: Qt.resolvedUrl("../Settings/NowPlayingOptionsScreen.qml")
    readonly property string libraryHome: Qt.resolvedUrl("../Library/LibraryHome.qml")
    readonly property url tabBarScreen: Qt.resolvedUrl("../Settings/TabBarScreen.qml")
    readonly property url qualityScreen: Qt.resolvedUrl("../Settings/QualityScreen.qml")
    readonly property url storageScreen: Qt.resolvedUrl("../Settings/StorageScreen.qml")
    readonly property url appearanceScreen: Qt.resolvedUrl("../Settings/AppearanceScreen.qml")
    readonly property url libraryLayoutScreen: Qt.resolvedUrl("../Settings/LibraryLayoutScreen.qml")
    readonly property url aboutScreen: Qt.resolvedUrl("../Settings/AboutScreen.qml")
    readonly property url songsScreen: Qt.resolvedUrl("../Library/SongsScreen.qml")
    readonly property url albumsScreen: Qt.resolvedUrl("../Library/AlbumsScreen.qml")
    readonly property url artistsScreen: Qt.resolvedUrl("../Library/ArtistsScreen.qml")
    readonly property url genresScreen: Qt.resolvedUrl("../Library/GenresScreen.qml")
    readonly property url genreScreen: Qt.resolvedUrl("../Library/GenreScreen.qml")
    readonly property url artistScreen: Qt.resolvedUrl("../Library/ArtistScreen.qml")
    readonly property url albumScreen: Qt.resolvedUrl("../Library/AlbumScreen.qml")
    readonly property url webRadioScreen: Qt.resolvedUrl("../SearchRadioDownloads/WebRadioScreen.qml")
    readonly property url downloadsScreen: Qt.resolvedUrl("../SearchRadioDownloads/DownloadsScreen.qml")
    readonly property url downloadQueueScreen: Qt.resolvedUrl("../SearchRadioDownloads/DownloadQueueScreen.qml")
    readonly property url playlistsScreen: Qt.resolvedUrl("../Playlists/PlaylistsScreen.qml")
    readonly property url playlistScreen: Qt.resolvedUrl("../Playlists/PlaylistScreen.qml")
    readonly property url stemPlaylistScreen: Qt.resolvedUrl("../Playlists/StemPlaylistScreen.qml")
    readonly property string songsRoot: songsScreen
    readonly property string albumsRoot: albumsScreen
    readonly property string artistsRoot: artistsScreen
    readonly property string genresRoot: genresScreen
    readonly property string playlistsRoot: playlistsScreen
    readonly property string searchRoot: Qt.resolvedUrl("../SearchRadioDownloads/SearchScreen.qml")
    readonly property string downloadsRoot: downloadsScreen
    readonly property string settingsRoot: Qt.resolvedUrl("../Settings/SettingsScreen.qml")
}
