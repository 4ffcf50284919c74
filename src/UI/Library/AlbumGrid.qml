import QtQuick
import Quavora.Components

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
                id: titleRow
                width: grid.inner
                spacing: 6
                Text {
                    id: titleText
                    objectName: "albumTitle"
                    width: Math.min(implicitWidth, grid.inner - (cell.flagBesideTitle ? flag.width + 6 : 0))
                    anchors.verticalCenter: parent.verticalCenter
                    text: cell.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: grid.textSize
                    font.weight: Font.Medium
                    color: grid.pal.label
                }
            }
            Row {
                id: subtitleRow
                width: grid.inner
                spacing: 6
                Text {
                    objectName: "albumSubtitle"
                    visible: cell.subtitle.length > 0
                    width: Math.min(implicitWidth, grid.inner - (flag.visible && !cell.flagBesideTitle ? flag.width + 6 : 0))
                    anchors.verticalCenter: parent.verticalCenter
                    text: cell.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: grid.textSize
                    color: grid.pal.label2
                }
            }
        }
        // The title keeps its room first: the flag sits beside it only where both fit whole, else it
        // moves down beside the second line.
        readonly property bool flagBesideTitle: titleText.implicitWidth + 6 + flag.width <= grid.inner
        Tag {
            id: flag
            objectName: "stemFlag"
            parent: cell.flagBesideTitle ? titleRow : subtitleRow
            anchors.verticalCenter: parent.verticalCenter
            visible: cell.stemFlag.length > 0
            text: cell.stemFlag
        }
        TapHandler { onTapped: grid.open(cell.index) }
        OptionalMenu { items: grid.menuFor ? grid.menuFor(cell.index) : null }
    }
}
