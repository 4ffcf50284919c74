import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.SearchRadioDownloads
import Quavora.Components

// Everything kept for offline play: the downloaded playlists, albums and artists as cards with their
// progress, the songs no group lists, the storage they take, and the menus that play, update, retry
// and remove them.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "DownloadsScreen"
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property DownloadsModel downloads: downloadsModel
    objectName: "downloadsScreen"

    DownloadsModel { id: downloadsModel; ui: screen.ui }
    Menus { id: menus; ui: screen.ui }

    title: "Downloads"
    tools: [
        Item {
            objectName: "sortButton"
            visible: !downloadsModel.empty
            width: sortText.implicitWidth + 16
            height: 32
            Text {
                id: sortText
                anchors.centerIn: parent
                text: "Sort"
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: screen.pal.accent
            }
            TapHandler { onTapped: downloadsModel.showSort() }
        },
        EllipsisButton {
            id: more
            visible: !downloadsModel.empty
            onTapped: moreMenu.open(more.width / 2, more.height)
            OptionalMenu { id: moreMenu; items: downloadsModel.moreMenu() }
        }
    ]

    Loader {
        anchors.left: parent.left
        anchors.right: parent.right
        active: downloadsModel.empty
        sourceComponent: EmptyState {
            objectName: "downloadsEmpty"
            icon: "arrow.down.circle"
            title: "Nothing Downloaded"
            message: "Right-click any playlist, album or artist and choose Download to play it, stems and all, without your server."
        }
    }

    ThemedList {
        id: list
        objectName: "downloadsList"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        visible: !downloadsModel.empty
        model: downloadsModel
        header: Column {
            width: list.width
            spacing: 12
            Text {
                objectName: "summary"
                x: 20
                width: parent.width - 40
                text: downloadsModel.summary
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Typography.subheadline
                color: screen.pal.label2
            }
            PlayShuffle {
                width: parent.width
                onPlay: downloadsModel.play(false)
                onShuffle: downloadsModel.play(true)
            }
        }
        footer: Item { width: 1; height: 24 }
        delegate: Item {
            id: row
            required property int index
            required property int kind
            required property int item
            required property string title
            required property var cards
            required property var badges
            required property string subtitle
            required property string thumb
            required property bool current
            required property bool playing
            required property string stemTag
            required property real progress
            required property bool downloaded
            objectName: "downloadsRow" + index
            width: ListView.view.width
            height: body.item ? body.item.height : 0
            Loader {
                id: body
                width: parent.width
                sourceComponent: row.kind === DownloadsModel.SectionKind ? sectionRow
                               : row.kind === DownloadsModel.CardPairKind ? cardPair : trackRow
            }
            Component {
                id: sectionRow
                SectionTitle { title: row.title }
            }
            Component {
                id: cardPair
                Item {
                    id: pair
                    // Two columns; on a wide window the covers stop growing.
                    readonly property real cell: Math.min(260, Math.floor((width - 40 - 12) / 2))
                    height: cell + 56
                    Row {
                        x: 20
                        spacing: 12
                        Repeater {
                            model: row.cards
                            delegate: Item {
                                id: card
                                required property var modelData
                                required property int index
                                readonly property real badge: row.badges[index] !== undefined ? row.badges[index] : -1
                                objectName: "card" + (row.item + index)
                                width: pair.cell
                                height: pair.height
                                Column {
                                    width: parent.width
                                    Item {
                                        width: pair.cell
                                        height: pair.cell
                                        Artwork {
                                            thumb: card.modelData.thumb
                                            size: pair.cell
                                            corner: 8
                                            placeholder: "square.stack"
                                        }
                                        Rectangle {
                                            objectName: "badge"
                                            visible: card.badge !== -1
                                            anchors.right: parent.right
                                            anchors.bottom: parent.bottom
                                            anchors.margins: 8
                                            width: 30
                                            height: 30
                                            radius: 15
                                            color: Qt.rgba(0, 0, 0, 0.55)
                                            Icon {
                                                anchors.centerIn: parent
                                                visible: card.badge === -2
                                                name: "exclamationmark.triangle.fill"
                                                size: 14
                                                color: "white"
                                            }
                                            ProgressRing {
                                                objectName: "ring"
                                                anchors.centerIn: parent
                                                visible: card.badge >= 0
                                                progress: Math.max(0, card.badge)
                                                size: 20
                                                color: "white"
                                            }
                                        }
                                    }
                                    Item { width: 1; height: 6 }
                                    Text {
                                        width: parent.width
                                        text: card.modelData.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        font.pixelSize: Typography.subheadline
                                        font.weight: Font.Medium
                                        color: screen.pal.label
                                    }
                                    Text {
                                        objectName: "cardLine"
                                        width: parent.width
                                        text: card.modelData.line
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        font.pixelSize: Typography.subheadline
                                        color: screen.pal.label2
                                    }
                                }
                                TapHandler { onTapped: screen.ui.push(downloadsModel.route(card.modelData.id)) }
                                OptionalMenu { items: downloadsModel.cardMenu(card.modelData.id) }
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
                        menuFor: (r) => menus.track(downloadsModel.loose, r)
                        onTapped: downloadsModel.playLoose(row.index)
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
        }
    }

    PageShown { page: screen; onShown: downloadsModel.start() }
}
