import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Library

// One genre's albums, narrowed by the stems filter, always in two columns.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "GenreScreen"
    // The route and its values, as the shell names them ("GenrePage · Jazz").
    readonly property string detail: route !== undefined ? route.label : ""
    property var menuFor: (row) => menus.album(albumsModel, row) // function(row) giving a SheetActionModel
    readonly property string genre: route !== undefined && route.texts.length > 0 ? route.texts[0] : ""
    readonly property Ui ui: Env.ui
    readonly property GenreAlbumsModel albums: albumsModel
    objectName: "genreScreen"

    Menus { id: menus; ui: screen.ui }
    GenreAlbumsModel {
        id: albumsModel
        genre: screen.genre
    }

    title: screen.genre

    AlbumGrid {
        id: grid
        objectName: "genreGrid"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        clip: true
        albums: albumsModel
        menuFor: screen.menuFor
        header: Column {
            width: grid.width - 40
            Item { width: 1; height: 8 }
            LoadStateRow { width: parent.width; load: albumsModel.load }
        }
        footer: Item { width: 1; height: 24 }
        onOpen: (row) => screen.ui.push(albumsModel.route(row))
    }

    PageShown { page: screen; onShown: albumsModel.start() }
}
