import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Library

// One artist: Play and Shuffle over every song of the artist, the albums in two columns, newest
// first, and the artist's menu.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "ArtistScreen"
    // The route and its values, as the shell names them ("ArtistPage · Name").
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property ArtistPageModel artist: artistModel
    objectName: "artistScreen"

    Menus { id: menus; ui: screen.ui }
    ArtistPageModel {
        id: artistModel
        route: screen.route
        ui: screen.ui
    }

    title: artistModel.title
    tools: [
        Item {
            id: more
            objectName: "artistMore"
            width: 36
            height: 36
            Icon {
                anchors.centerIn: parent
                name: "ellipsis"
                size: 17
                color: Material.accent
            }
            TapHandler { onTapped: moreMenu.open(0, more.height) }
            OptionalMenu {
                id: moreMenu
                items: menus.artist(artistModel.ratingKey, artistModel.title, artistModel.thumb)
            }
        }
    ]

    AlbumGrid {
        id: grid
        objectName: "artistAlbums"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        clip: true
        albums: artistModel
        menuFor: (row) => menus.album(artistModel, row, false)
        header: Column {
            width: grid.width - 40
            Item { width: 1; height: 6 }
            PlayShuffle {
                x: -20
                width: parent.width + 40
                onPlay: artistModel.play()
                onShuffle: artistModel.shuffle()
            }
            Item { width: 1; height: 18 }
            LoadStateRow { width: parent.width; load: artistModel.load }
        }
        footer: Item { width: 1; height: 24 }
        onOpen: (row) => screen.ui.push(artistModel.albumRoute(row))
    }

    PageShown { page: screen; onShown: artistModel.start() }
}
