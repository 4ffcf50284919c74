import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.SearchRadioDownloads
import Quavora.Components

// The Search tab's root: one field over every server's library, the answer in four sections. A tap
// opens the artist, album or playlist or plays the songs found; a long press opens the item's menu.
Page {
    id: screen
    property var route: undefined
    property string name: "SearchScreen"
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property var pal: Env.palette
    readonly property real room: StackView.view ? StackView.view.room : 0
    readonly property SearchModel search: searchModel
    // The field's text; scenes and tests may set it.
    property alias query: field.text
    // How long the field's caret blinks after the last key before it rests.
    property int caretBlinkMs: 10000
    objectName: "searchScreen"
    // A hidden field gives up the keys: its blinking cursor would draw frames behind another tab or page.
    onVisibleChanged: if (!visible) field.focus = false

    SearchModel {
        id: searchModel
        query: field.text
    }
    Menus { id: menus; ui: screen.ui }

    background: Rectangle { color: screen.pal.bg }
    header: Column {
        LibraryBar {
            width: screen.width
            title: "Search"
            canGoBack: screen.StackView.view !== null && screen.StackView.index > 0
        }
        Item {
            width: screen.width
            height: 52
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 4
                anchors.bottomMargin: 8
                radius: 10
                color: screen.pal.fill
                Icon {
                    id: glass
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: 18
                    color: screen.pal.label2
                }
                TextField {
                    id: field
                    objectName: "searchField"
                    anchors.left: glass.right
                    anchors.leftMargin: 4
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: "Artists, Albums, Songs"
                    placeholderTextColor: screen.pal.label3
                    color: screen.pal.label
                    font.pixelSize: Typography.body
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    background: null
                    topPadding: 6
                    bottomPadding: 6
                    // The field holds the keys whenever the tab shows, so its caret blinks for a while after
                    // the last key and then stays lit: a field left waiting draws no frames.
                    cursorDelegate: Rectangle {
                        id: caret
                        objectName: "searchCaret"
                        readonly property bool shown: field.activeFocus && field.selectionStart === field.selectionEnd
                        readonly property bool blinking: blink.running
                        property int turns: 0
                        width: 2
                        color: field.Material.accentColor
                        visible: shown
                        function wake() {
                            opacity = 1
                            turns = 0
                            if (blink.running)
                                blink.restart()
                        }
                        Connections {
                            target: field
                            function onCursorPositionChanged() { caret.wake() }
                            function onTextChanged() { caret.wake() }
                            function onActiveFocusChanged() { caret.wake() }
                        }
                        Timer {
                            id: blink
                            interval: Qt.styleHints.cursorFlashTime / 2
                            // An even number of turns, so it rests lit.
                            readonly property int limit: interval > 0 ? 2 * Math.ceil(screen.caretBlinkMs / (2 * interval)) : 0
                            running: caret.shown && caret.turns < limit
                            repeat: true
                            onTriggered: {
                                caret.opacity = caret.opacity > 0 ? 0 : 1
                                caret.turns += 1
                            }
                        }
                    }
                }
            }
        }
    }

    Loader {
        objectName: "searchState"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        active: searchModel.state !== SearchModel.Ok
        sourceComponent: searchModel.state === SearchModel.Idle ? idle
                       : searchModel.state === SearchModel.Loading ? spinner : failure
    }
    Component {
        id: idle
        EmptyState {
            objectName: "searchIdle"
            icon: "magnifyingglass"
            title: "Search Your Library"
            message: "Find artists, albums, songs and playlists in your library."
        }
    }
    Component {
        id: spinner
        LoadingRow { objectName: "loadingRow" }
    }
    Component {
        id: failure
        ErrorRow {
            failure: searchModel.error
            onRetry: searchModel.retry()
        }
    }

    ThemedList {
        id: list
        objectName: "searchList"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        visible: searchModel.state === SearchModel.Ok
        model: searchModel
        footer: Item { width: 1; height: 24 }
        delegate: Item {
            id: row
            required property int index
            required property int kind
            required property int item
            required property string title
            required property string subtitle
            required property string thumb
            required property string ratingKey
            required property bool current
            required property bool playing
            required property string stemTag
            required property real progress
            required property bool downloaded
            required property var albums
            required property int count
            required property bool smart
            objectName: "searchRow" + index
            width: ListView.view.width
            height: body.item ? body.item.height : 0
            Loader {
                id: body
                width: parent.width
                sourceComponent: row.kind === SearchModel.SectionKind ? sectionRow
                               : row.kind === SearchModel.NoResultsKind ? noResults
                               : row.kind === SearchModel.ArtistKind ? artistRow
                               : row.kind === SearchModel.AlbumPairKind ? albumPair
                               : row.kind === SearchModel.TrackKind ? trackRow : playlistRow
            }
            Component {
                id: sectionRow
                SectionTitle { title: row.title }
            }
            Component {
                id: noResults
                EmptyState {
                    objectName: "noResults"
                    icon: "magnifyingglass"
                    title: "No Results"
                    message: row.title
                }
            }
            Component {
                id: artistRow
                Item {
                    objectName: "artistRow"
                    height: 60
                    ArtistRow {
                        x: 20
                        width: parent.width - 36
                        anchors.verticalCenter: parent.verticalCenter
                        title: row.title
                        thumb: row.thumb
                        ratingKey: row.ratingKey
                    }
                    Rectangle {
                        x: 78
                        width: parent.width - 78
                        height: 1
                        anchors.bottom: parent.bottom
                        color: screen.pal.separator
                    }
                    TapHandler { onTapped: screen.ui.push(searchModel.route(row.index)) }
                    OptionalMenu { items: menus.artist(row.ratingKey, row.title, row.thumb) }
                }
            }
            Component {
                id: albumPair
                Item {
                    id: pair
                    objectName: "albumPair"
                    // Two columns; on a wide window the covers stop growing.
                    readonly property real cell: Math.min(260, Math.floor((width - 40 - 12) / 2))
                    height: cell + 52
                    Row {
                        x: 20
                        spacing: 12
                        Repeater {
                            model: row.albums
                            delegate: Item {
                                id: albumCell
                                required property var modelData
                                required property int index
                                objectName: "albumCell" + modelData.item
                                width: pair.cell
                                height: pair.height
                                Column {
                                    width: parent.width
                                    Artwork {
                                        thumb: albumCell.modelData.thumb
                                        size: pair.cell
                                        corner: 8
                                        placeholder: "square.stack"
                                    }
                                    Item { width: 1; height: 6 }
                                    // The title keeps its room first: the album's stem coverage sits beside
                                    // it where both fit whole, else beside the second line, as in the grids.
                                    Row {
                                        id: titleLine
                                        width: parent.width
                                        spacing: 6
                                        Text {
                                            id: titleText
                                            width: Math.min(implicitWidth, parent.width - (albumCell.flagBesideTitle ? flag.width + 6 : 0))
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: albumCell.modelData.title
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font.pixelSize: Typography.subheadline
                                            font.weight: Font.Medium
                                            color: screen.pal.label
                                        }
                                    }
                                    Row {
                                        id: subtitleLine
                                        width: parent.width
                                        spacing: 6
                                        Text {
                                            width: Math.min(implicitWidth, parent.width - (flag.visible && !albumCell.flagBesideTitle ? flag.width + 6 : 0))
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: albumCell.modelData.subtitle
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font.pixelSize: Typography.subheadline
                                            color: screen.pal.label2
                                        }
                                    }
                                }
                                readonly property bool flagBesideTitle: titleText.implicitWidth + 6 + flag.width <= pair.cell
                                Tag {
                                    id: flag
                                    objectName: "stemFlag"
                                    parent: albumCell.flagBesideTitle ? titleLine : subtitleLine
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: text.length > 0
                                    text: albumCell.modelData.stemFlag
                                }
                                TapHandler { onTapped: screen.ui.push(searchModel.route(row.index, albumCell.index)) }
                                OptionalMenu { items: menus.album(searchModel.albums, albumCell.modelData.item) }
                            }
                        }
                    }
                }
            }
            Component {
                id: trackRow
                Item {
                    height: 60
                    TrackRow {
                        x: 20
                        width: parent.width - 26
                        anchors.verticalCenter: parent.verticalCenter
                        index: row.item
                        title: row.title
                        subtitle: row.subtitle
                        thumb: row.thumb
                        number: 0
                        current: row.current
                        playing: row.playing
                        stemTag: row.stemTag
                        progress: row.progress
                        downloaded: row.downloaded
                        showArt: true
                        menuFor: (r) => menus.track(searchModel.tracks, r)
                        onTapped: searchModel.play(row.index)
                    }
                    Rectangle {
                        x: 80
                        width: parent.width - 80
                        height: 1
                        anchors.bottom: parent.bottom
                        color: screen.pal.separator
                    }
                }
            }
            // Server playlists as the playlists screen shows them.
            Component {
                id: playlistRow
                PlaylistRow {
                    objectName: "playlistRow"
                    title: row.title
                    countText: row.count === 1 ? "1 song" : row.count + " songs"
                    thumb: row.thumb
                    badge: row.smart ? "SMART" : ""
                    onClicked: screen.ui.push(searchModel.route(row.index))
                    OptionalMenu { items: menus.playlist(row.ratingKey, row.title, row.thumb, row.count, row.smart) }
                }
            }
        }
    }

    // Each showing of the tab's root puts the keys in the field, so typing searches at once.
    PageShown {
        page: screen
        onShown: {
            searchModel.start()
            field.forceActiveFocus()
        }
    }
}
