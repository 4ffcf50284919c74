import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Library

// Every artist in the chosen order, narrowed by the stems filter, with the A-Z bar in the default
// order once more than 30 show. A tap opens the artist.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "ArtistsScreen"
    // The route and its values, as the shell names them ("GenrePage · Jazz").
    readonly property string detail: route !== undefined ? route.label : ""
    property var menuFor: (row) => menus.artistRow(artistsModel, row) // function(row) giving a SheetActionModel
    readonly property Ui ui: Env.ui
    readonly property ArtistsModel artists: artistsModel
    objectName: "artistsScreen"

    ArtistsModel { id: artistsModel }
    LibraryMenus { id: menus; ui: screen.ui }

    title: "Artists"
    tools: [
        SortMenu {
            sort: artistsModel.sort
            filter: artistsModel.filter
        }
    ]

    ThemedList {
        id: list
        objectName: "artistsList"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        model: artistsModel
        header: LoadStateRow {
            width: list.width
            load: artistsModel.load
        }
        footer: Item { width: 1; height: 24 }
        delegate: Item {
            id: cell
            required property int index
            required property string title
            required property string thumb
            required property string ratingKey
            objectName: "artistRow" + index
            width: ListView.view.width
            height: 52
            RowSurface { color: screen.pal.bg }
            ArtistRow {
                x: 20
                width: parent.width - 48
                title: cell.title
                thumb: cell.thumb
                ratingKey: cell.ratingKey
            }
            Rectangle {
                x: 78
                width: parent.width - 78 - 28
                height: 1
                anchors.bottom: parent.bottom
                color: screen.pal.separator
            }
            TapHandler { onTapped: screen.ui.push(artistsModel.route(cell.index)) }
            OptionalMenu { items: screen.menuFor ? screen.menuFor(cell.index) : null }
        }
    }

    SectionIndex {
        anchors.right: parent.right
        anchors.top: list.top
        anchors.bottom: list.bottom
        visible: artistsModel.showIndex
        rows: artistsModel
        onJump: (row) => list.positionViewAtIndex(row, ListView.Beginning)
    }

    PageShown { page: screen; onShown: artistsModel.start() }
}
