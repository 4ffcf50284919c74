import QtQuick
import Quavora.Components

// One song of a list (a delegate of TrackListModel): its artwork or number, title and second line,
// its stem tag and download state, the bars while it is the playing item, and its actions.
Item {
    id: row
    required property int index
    required property string title
    required property string subtitle
    required property string thumb
    required property int number
    required property bool current
    required property bool playing
    required property string stemTag
    required property real progress
    required property bool downloaded

    property bool showArt: false
    property SheetActionModel menu: null
    property Component leading: null
    signal tapped()

    readonly property var pal: Env.palette
    objectName: "trackRow" + index
    // At least 56 with art, 40 without; larger text grows the row (6 above and below the lines).
    implicitHeight: Math.max(showArt ? 56 : 40, lines.implicitHeight + 12)
    height: implicitHeight

    Loader {
        id: lead
        anchors.verticalCenter: parent.verticalCenter
        active: row.leading !== null
        sourceComponent: row.leading
        width: active ? implicitWidth : 0
    }

    Item {
        id: column
        anchors.left: lead.right
        anchors.verticalCenter: parent.verticalCenter
        width: row.showArt ? 48 + 12 : row.number > 0 ? 32 : 0
        height: row.showArt ? 48 : 20
        Loader {
            active: row.showArt
            sourceComponent: Item {
                width: 48
                height: 48
                Artwork {
                    thumb: row.thumb
                    size: 48
                    corner: 5
                    placeholder: "music.note"
                }
                // Only the current row holds the shade and the bars.
                Loader {
                    active: row.current
                    anchors.fill: parent
                    sourceComponent: Rectangle {
                        radius: 5
                        color: Qt.rgba(0, 0, 0, 0.35)
                        PlayingBars {
                            objectName: "bars"
                            anchors.centerIn: parent
                            color: "white"
                            playing: row.playing
                        }
                    }
                }
            }
        }
        Loader {
            active: !row.showArt && row.number > 0
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: row.current ? barsInColumn : numberInColumn
        }
        Component {
            id: barsInColumn
            PlayingBars { objectName: "bars"; playing: row.playing }
        }
        Component {
            id: numberInColumn
            Text {
                text: row.number
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: row.pal.label2
            }
        }
    }

    Column {
        id: lines
        anchors.left: column.right
        anchors.right: trailing.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            objectName: "title"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.body
            color: row.current ? row.pal.accent : row.pal.label
        }
        Text {
            objectName: "subtitle"
            visible: row.subtitle.length > 0
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.subheadline
            color: row.pal.label2
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Item {
            visible: row.stemTag.length > 0
            width: visible ? tag.width + 6 : 0
            height: tag.height
            anchors.verticalCenter: parent.verticalCenter
            Tag { id: tag; objectName: "stemTag"; text: row.stemTag }
        }
        Item {
            visible: row.progress >= 0 || row.downloaded
            width: visible ? 16 + 4 : 0
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            // By address: the shapes module loads with the first ring, not with every list of songs. Made
            // at the row's value, so a ring that appears does not sweep up from nothing.
            Loader {
                active: row.progress >= 0
                function make() {
                    if (active)
                        setSource("ProgressRing.qml", { objectName: "ring", size: 16, progress: row.progress })
                }
                onActiveChanged: make()
                Component.onCompleted: make()
                onLoaded: item.progress = Qt.binding(() => row.progress)
            }
            Loader {
                active: row.progress < 0 && row.downloaded
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: -2
                sourceComponent: DownloadedMark { objectName: "downloadedMark"; size: 14 }
            }
        }
        Item {
            id: more
            objectName: "more"
            visible: row.menu !== null
            width: visible ? 34 : 0
            height: 34
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.centerIn: parent
                name: "ellipsis"
                size: 17
                color: row.pal.label
            }
            TapHandler {
                onTapped: menuArea.open(more.x + trailing.x, row.height)
            }
        }
    }

    TapHandler {
        objectName: "tap"
        // A tap on "..." opens the menu only: both handlers see it, so the row skips it here.
        onTapped: (point) => {
            if (!more.visible || !more.contains(more.mapFromItem(row, point.position)))
                row.tapped()
        }
    }
    OptionalMenu {
        id: menuArea
        items: row.menu
    }
}
