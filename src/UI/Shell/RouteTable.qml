import QtQuick
import Quavora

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
    readonly property url stemEditor: Qt.resolvedUrl("../Screens/StemEditorScreen.qml")
    readonly property url serversPage: Qt.resolvedUrl("../Screens/ServersScreen.qml")
    readonly property url serverListPage: Qt.resolvedUrl("../Screens/ServerListScreen.qml")
    readonly property url serverPage: Qt.resolvedUrl("../Screens/ServerScreen.qml")
    readonly property url stemServerPage: Qt.resolvedUrl("../Screens/StemServerScreen.qml")
    readonly property url eqScreen: Qt.resolvedUrl("../Screens/EqScreen.qml")
    readonly property url eqFiltersScreen: Qt.resolvedUrl("../Screens/EqFiltersScreen.qml")
    readonly property url eqFilterPage: Qt.resolvedUrl("../Screens/EqFilterPage.qml")
    readonly property url nowPlayingOptions: Qt.resolvedUrl("../Screens/NowPlayingOptionsScreen.qml")
    readonly property string libraryHome: Qt.resolvedUrl("../Screens/LibraryHome.qml")
    readonly property url tabBarScreen: Qt.resolvedUrl("../Screens/TabBarScreen.qml")
    readonly property url qualityScreen: Qt.resolvedUrl("../Screens/QualityScreen.qml")
    readonly property url storageScreen: Qt.resolvedUrl("../Screens/StorageScreen.qml")
    readonly property url appearanceScreen: Qt.resolvedUrl("../Screens/AppearanceScreen.qml")
    readonly property url libraryLayoutScreen: Qt.resolvedUrl("../Screens/LibraryLayoutScreen.qml")
    readonly property url aboutScreen: Qt.resolvedUrl("../Screens/AboutScreen.qml")
    readonly property url songsScreen: Qt.resolvedUrl("../Screens/SongsScreen.qml")
    readonly property url albumsScreen: Qt.resolvedUrl("../Screens/AlbumsScreen.qml")
    readonly property url artistsScreen: Qt.resolvedUrl("../Screens/ArtistsScreen.qml")
    readonly property url genresScreen: Qt.resolvedUrl("../Screens/GenresScreen.qml")
    readonly property url genreScreen: Qt.resolvedUrl("../Screens/GenreScreen.qml")
    readonly property url artistScreen: Qt.resolvedUrl("../Screens/ArtistScreen.qml")
    readonly property url albumScreen: Qt.resolvedUrl("../Screens/AlbumScreen.qml")
    readonly property url webRadioScreen: Qt.resolvedUrl("../Screens/WebRadioScreen.qml")
    readonly property url downloadsScreen: Qt.resolvedUrl("../Screens/DownloadsScreen.qml")
    readonly property url downloadQueueScreen: Qt.resolvedUrl("../Screens/DownloadQueueScreen.qml")
    readonly property url playlistsScreen: Qt.resolvedUrl("../Screens/PlaylistsScreen.qml")
    readonly property url playlistScreen: Qt.resolvedUrl("../Screens/PlaylistScreen.qml")
    readonly property url stemPlaylistScreen: Qt.resolvedUrl("../Screens/StemPlaylistScreen.qml")
    readonly property string songsRoot: songsScreen
    readonly property string albumsRoot: albumsScreen
    readonly property string artistsRoot: artistsScreen
    readonly property string genresRoot: genresScreen
    readonly property string playlistsRoot: playlistsScreen
    readonly property string searchRoot: Qt.resolvedUrl("../Screens/SearchScreen.qml")
    readonly property string downloadsRoot: downloadsScreen
    readonly property string settingsRoot: Qt.resolvedUrl("../Screens/SettingsScreen.qml")
}
