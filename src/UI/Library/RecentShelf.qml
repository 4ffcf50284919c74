import QtQuick
import Quavora.Components
import Quavora.Library

// Recently played albums as a side-scrolling shelf: one row of covers below five albums, two from five
// on, each column filled top to bottom; scrolling stops on whole columns.
GridView {
    id: shelf
    required property AlbumGridModel albums
    property real size: 112
    property var menuFor: null       // function(row) -> SheetActionModel or null
    signal open(int row)

    readonly property var pal: Env.palette
    readonly property int rows: albums.count < 5 ? 1 : 2
    objectName: "recentShelf"
    model: albums
    flow: GridView.FlowTopToBottom
    snapMode: GridView.SnapToRow
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.HorizontalFlick
    // Margins as header and footer: a flow's margins would not hold the first column off the edge.
    header: Item { width: 20; height: 1 }
    footer: Item { width: 8; height: 1 }
    readonly property real rowGap: 14
    cellWidth: size + 12
    cellHeight: size + 40 + rowGap
    // Whole cells: the flow fits only as many rows as whole cell heights (the page lets the last gap hang
    // over what follows).
    implicitHeight: rows * cellHeight
    height: implicitHeight
    reuseItems: true

    delegate: Item {
        id: cell
        required property int index
        required property string title
        required property string subtitle
        required property string thumb
        objectName: "shelfCell" + index
        width: shelf.cellWidth
        height: shelf.cellHeight
        Column {
            width: shelf.size
            Artwork {
                thumb: cell.thumb
                size: shelf.size
                corner: 8
                placeholder: "square.stack"
            }
            Item { width: 1; height: 5 }
            Text {
                objectName: "shelfTitle"
                width: shelf.size
                text: cell.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Typography.footnote
                font.weight: Font.Medium
                color: shelf.pal.label
            }
            Text {
                width: shelf.size
                text: cell.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Typography.footnote
                color: shelf.pal.label2
            }
        }
        TapHandler { onTapped: shelf.open(cell.index) }
        OptionalMenu { items: shelf.menuFor ? shelf.menuFor(cell.index) : null }
    }
}
