import QtQuick
import Quavora.Components

// One song of a list (a delegate of TrackListModel): its artwork or number, title and second line,
// its stem tag and download state, the bars while it is the playing item, and its actions.
// Lean, as lists hold thousands: the title and second line are one painted image, and the parts a row
// shows only at times (bars, download marks, the menu) are made when it shows them.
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
    // Or the menu made as it opens, from the row's index: rows bound again and again while a list scrolls
    // then make none.
    property var menuFor: null
    readonly property bool hasMenu: menu !== null || menuFor !== null
    property Component leading: null
    signal tapped()

    readonly property var pal: Env.palette
    // What the row lies on: every list of songs lies on the page's background.
    property color ground: pal.bg
    readonly property real columnWidth: showArt ? 48 + 12 : number > 0 ? 32 : 0
    objectName: "trackRow" + index
    // At least 56 with art, 40 without; larger text grows the row (6 above and below the lines).
    implicitHeight: Math.max(showArt ? 56 : 40, lines.implicitHeight + 12)
    height: implicitHeight

    // Opens the actions at a point of the row; made on its first opening.
    function openMenu(x, y) {
        const actions = row.menu ? row.menu : row.menuFor ? row.menuFor(row.index) : null
        if (!actions)
            return
        if (!menuHost.item)
            menuHost.setSource("ActionsMenu.qml", { actions: actions })
        else
            menuHost.item.actions = actions
        if (menuHost.item)
            menuHost.item.popupAt(x, y)
    }

    RowSurface { color: row.ground }

    Loader {
        id: lead
        anchors.verticalCenter: parent.verticalCenter
        active: row.leading !== null
        visible: active
        sourceComponent: row.leading
        width: active ? implicitWidth : 0
    }

    Artwork {
        id: art
        visible: row.showArt
        x: lead.width
        anchors.verticalCenter: parent.verticalCenter
        thumb: row.showArt ? row.thumb : ""
        size: 48
        corner: 5
        placeholder: "music.note"
    }
    // Only the current row holds the shade and the bars.
    Loader {
        active: row.current && row.showArt
        visible: active
        anchors.fill: art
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
    Loader {
        active: !row.showArt && row.number > 0
        visible: active
        x: lead.width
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

    RowLines {
        id: lines
        objectName: "lines"
        x: lead.width + row.columnWidth
        width: Math.max(0, (tag.visible ? tag.x : marks.x) - x - 6)
        anchors.verticalCenter: parent.verticalCenter
        title: row.title
        subtitle: row.subtitle
        titleColor: row.current ? row.pal.accent : row.pal.label
    }

    Tag {
        id: tag
        objectName: "stemTag"
        visible: row.stemTag.length > 0
        x: marks.x - width - 6
        anchors.verticalCenter: parent.verticalCenter
        text: row.stemTag
    }
    // The ring while a download runs, else the mark when it is done.
    Loader {
        id: marks
        active: row.progress >= 0 || row.downloaded
        visible: active
        x: more.x - width
        width: active ? 16 + 4 : 0
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: Item {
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
    }
    Icon {
        id: more
        objectName: "more"
        visible: row.hasMenu
        x: row.width - width
        width: visible ? 34 : 0
        height: 34
        anchors.verticalCenter: parent.verticalCenter
        name: "ellipsis"
        size: 17
        color: row.pal.label
    }

    // One handler for the row: a tap runs the row's action, or opens the menu on "...", a right click
    // or a long press opens it.
    TapHandler {
        objectName: "tap"
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onTapped: (point, button) => {
            if (button === Qt.RightButton)
                row.openMenu(point.position.x, point.position.y)
            else if (more.visible && more.contains(more.mapFromItem(row, point.position)))
                row.openMenu(more.x, row.height)
            else
                row.tapped()
        }
        onLongPressed: row.openMenu(point.position.x, point.position.y)
    }
    Loader {
        id: menuHost
        anchors.fill: parent
        visible: item !== null
    }
}
