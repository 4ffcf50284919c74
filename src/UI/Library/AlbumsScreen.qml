import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Library

// Every album as a grid of covers in the chosen order, narrowed by the stems filter; a pinch (or
// Ctrl with the wheel, Ctrl+= and Ctrl+-) changes the number of columns between 2 and 5.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "AlbumsScreen"
    // The route and its values, as the shell names them ("GenrePage · Jazz").
    readonly property string detail: route !== undefined ? route.label : ""
    property var menuFor: (row) => menus.album(albumsModel, row) // function(row) giving a SheetActionModel
    readonly property Ui ui: Env.ui
    readonly property AlbumsModel albums: albumsModel
    objectName: "albumsScreen"

    AlbumsModel { id: albumsModel }
    Menus { id: menus; ui: screen.ui }

    // A pinch's end, by its final magnification: spreading out (above 1.15) gives fewer columns.
    function pinchEnded(m) {
        grid.springColumns = true
        if (albumsModel.pinchEnded(m))
            Haptics.selection()
    }

    title: "Albums"
    tools: [
        SortMenu {
            sort: albumsModel.sort
            filter: albumsModel.filter
        }
    ]

    AlbumGrid {
        id: grid
        objectName: "albumsGrid"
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

    PinchHandler {
        id: pinch
        target: null
        property real startScale: 1
        onActiveChanged: {
            if (active)
                startScale = scale
            else if (startScale > 0)
                screen.pinchEnded(scale / startScale)
        }
    }
    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        target: null
        onWheel: (event) => screen.pinchEnded(event.angleDelta.y > 0 ? 1.2 : 0.8)
    }
    Shortcut {
        sequences: ["Ctrl+=", "Ctrl++"]
        enabled: screen.StackView.status === StackView.Active
        onActivated: screen.pinchEnded(1.2)
    }
    Shortcut {
        sequence: "Ctrl+-"
        enabled: screen.StackView.status === StackView.Active
        onActivated: screen.pinchEnded(0.8)
    }

    PageShown { page: screen; onShown: albumsModel.start() }
}
