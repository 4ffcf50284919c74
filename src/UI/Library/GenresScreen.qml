import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Library

// The genres of every album, by name, each with its number of albums; a tap opens the genre.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "GenresScreen"
    // The route and its values, as the shell names them ("GenrePage · Jazz").
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property GenresModel genres: genresModel
    objectName: "genresScreen"

    GenresModel { id: genresModel }

    title: "Genres"

    ThemedList {
        id: list
        objectName: "genresList"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        model: genresModel
        header: LoadStateRow {
            width: list.width
            load: genresModel.load
        }
        footer: Item { width: 1; height: 24 }
        delegate: Item {
            id: cell
            required property int index
            required property string name
            required property int albums
            objectName: "genreRow" + index
            width: ListView.view.width
            height: Math.max(nameText.implicitHeight, 20) + 24
            Text {
                id: nameText
                objectName: "genreName"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: count.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: cell.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Typography.body
                color: screen.pal.label
            }
            Text {
                id: count
                objectName: "genreCount"
                anchors.right: chevron.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: cell.albums
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: screen.pal.label2
            }
            Icon {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: Typography.footnote
                font.weight: Font.DemiBold
                color: screen.pal.label2
            }
            Rectangle {
                x: 16
                width: parent.width - 16
                height: 1
                anchors.bottom: parent.bottom
                color: screen.pal.separator
            }
            TapHandler { onTapped: screen.ui.push(genresModel.route(cell.index)) }
        }
    }

    PageShown { page: screen; onShown: genresModel.start() }
}
