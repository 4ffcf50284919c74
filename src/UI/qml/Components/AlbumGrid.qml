import QtQuick
import Quavora

// A grid of album covers (an AlbumGridModel) with titles, second lines, stem flags and a badge
// over each cover's corner.
GridView {
    id: grid
    required property AlbumGridModel albums
    property Component badge: null          // its item finds its cell's roles as `parent.album`
    property var menuFor: null              // function(row) -> SheetActionModel or null
    signal open(int row)

    readonly property var pal: Env.palette
    readonly property int columns: albums.columns
    readonly property real colSpacing: albums.columnSpacing
    // Each cell carries one column gap on its right; the last one hangs into the right margin.
    readonly property real inner: Math.max(10, Math.floor((width - 40 + colSpacing) / columns) - colSpacing)
    readonly property int textSize: albums.compact ? Typography.caption : Typography.subheadline
    model: albums
    leftMargin: 20
    rightMargin: 20 - colSpacing
    cellWidth: inner + colSpacing
    cellHeight: inner + 6 + Math.ceil(textSize * 1.3) * 2 + 2 + albums.rowSpacing
    reuseItems: true
    // Cells ease to a new column count instead of jumping (set by screens that change it).
    property bool springColumns: false
    Behavior on cellWidth {
        enabled: grid.springColumns
        NumberAnimation { duration: 350; easing.type: Easing.OutCubic }
    }
    Behavior on cellHeight {
        enabled: grid.springColumns
        NumberAnimation { duration: 350; easing.type: Easing.OutCubic }
    }

    delegate: Item {
        id: cell
        required property int index
        required property string title
        required property string subtitle
        required property string thumb
        required property string ratingKey
        required property string stemFlag
        objectName: "albumCell" + index
        width: grid.cellWidth
        height: grid.cellHeight

        Column {
            width: grid.inner
            Item {
                width: grid.inner
                height: grid.inner
                Artwork {
                    objectName: "albumCover"
                    thumb: cell.thumb
                    size: grid.inner
                    corner: 8
                    placeholder: "square.stack"
                }
                Loader {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    active: grid.badge !== null
                    sourceComponent: grid.badge
                    property var album: cell
                }
            }
            Item { width: 1; height: 6 }
            Row {
                width: grid.inner
                spacing: 6
                Text {
                    objectName: "albumTitle"
                    width: Math.min(implicitWidth, grid.inner - (flag.visible ? flag.width + 6 : 0))
                    anchors.verticalCenter: parent.verticalCenter
                    text: cell.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: grid.textSize
                    font.weight: Font.Medium
                    color: grid.pal.label
                }
                Tag {
                    id: flag
                    objectName: "stemFlag"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: cell.stemFlag.length > 0
                    text: cell.stemFlag
                }
            }
            Text {
                objectName: "albumSubtitle"
                visible: cell.subtitle.length > 0
                width: grid.inner
                text: cell.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: grid.textSize
                color: grid.pal.label2
            }
        }
        TapHandler { onTapped: grid.open(cell.index) }
        OptionalMenu { items: grid.menuFor ? grid.menuFor(cell.index) : null }
    }
}
