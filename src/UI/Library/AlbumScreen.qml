import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Library

// One album: cover, title, artist, genre and year, Play and Shuffle, the songs grouped by disc with a
// summary line, the download toggle and the album's menu.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "AlbumScreen"
    // The route and its values, as the shell names them ("AlbumPage · Title").
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property AlbumPageModel album: albumModel
    objectName: "albumScreen"

    Menus { id: menus; ui: screen.ui }
    AlbumPageModel {
        id: albumModel
        route: screen.route
        ui: screen.ui
    }

    title: albumModel.title
    largeTitle: false
    tools: [
        Item {
            objectName: "downloadToggle"
            visible: albumModel.ready
            width: visible ? 36 : 0
            height: 36
            Icon {
                anchors.centerIn: parent
                name: albumModel.downloaded ? "checkmark.circle" : "arrow.down.circle"
                size: 22
                color: Material.accent
            }
            TapHandler { onTapped: albumModel.toggleDownload() }
        },
        Item {
            id: more
            objectName: "albumMore"
            visible: albumModel.ready
            width: visible ? 36 : 0
            height: 36
            Icon {
                anchors.centerIn: parent
                name: "ellipsis"
                size: 17
                color: Material.accent
            }
            TapHandler { onTapped: moreMenu.open(0, more.height) }
            OptionalMenu {
                id: moreMenu
                items: albumModel.ready ? menus.albumOf(albumModel.shownRoute, true) : null
            }
        }
    ]

    ThemedList {
        id: list
        objectName: "albumSongs"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        model: albumModel
        header: Column {
            id: head
            width: list.width
            Item { width: 1; height: 8 }
            Artwork {
                objectName: "albumCover"
                anchors.horizontalCenter: parent.horizontalCenter
                thumb: albumModel.thumb
                size: 264
                corner: 10
                placeholder: "square.stack"
            }
            Item { width: 1; height: 16 }
            Text {
                objectName: "albumTitle"
                x: 32
                width: parent.width - 64
                horizontalAlignment: Text.AlignHCenter
                text: albumModel.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: Typography.title3
                font.weight: Font.DemiBold
                color: screen.pal.label
            }
            Text {
                objectName: "albumArtist"
                x: 32
                width: parent.width - 64
                horizontalAlignment: Text.AlignHCenter
                text: albumModel.artist
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Typography.title3
                color: Material.accent
                TapHandler {
                    onTapped: {
                        const to = albumModel.artistRoute()
                        if (to !== undefined)
                            screen.ui.push(to)
                    }
                }
            }
            Item { width: 1; height: detailLine.visible ? 4 : 0 }
            Text {
                id: detailLine
                objectName: "detailLine"
                visible: albumModel.detailLine !== ""
                x: 32
                width: parent.width - 64
                horizontalAlignment: Text.AlignHCenter
                text: albumModel.detailLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
                color: screen.pal.label2
            }
            Item { width: 1; height: 16 }
            PlayShuffle {
                width: parent.width
                onPlay: albumModel.play()
                onShuffle: albumModel.shuffle()
            }
            Item { width: 1; height: 16 }
            Rectangle {
                objectName: "hairline"
                x: 20
                width: parent.width - 20
                // One device pixel.
                height: 1 / Screen.devicePixelRatio
                color: screen.pal.separator
            }
        }
        delegate: Column {
            id: entry
            required property var model
            required property int index
            required property string discHeader
            width: ListView.view.width
            Item {
                visible: entry.discHeader !== ""
                width: parent.width
                height: visible ? 18 + disc.implicitHeight + 6 : 0
                Text {
                    id: disc
                    objectName: "discHeader"
                    x: 20
                    y: 18
                    text: entry.discHeader
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.body
                    font.weight: Font.DemiBold
                    color: screen.pal.label2
                }
            }
            TrackRow {
                x: 20
                width: parent.width - 26
                index: entry.index
                title: entry.model.title
                subtitle: entry.model.subtitle
                thumb: entry.model.thumb
                number: entry.model.number
                current: entry.model.current
                playing: entry.model.playing
                stemTag: entry.model.stemTag
                progress: entry.model.progress
                downloaded: entry.model.downloaded
                implicitHeight: subtitle.length > 0 ? 52 : 44
                menuFor: (r) => menus.track(albumModel, r, false)
                onTapped: albumModel.playRow(entry.index)
            }
        }
        footer: Column {
            width: list.width
            LoadStateRow { width: parent.width; load: albumModel.load }
            Item { width: 1; height: summary.visible ? 14 : 0 }
            Text {
                id: summary
                objectName: "summary"
                visible: albumModel.load.state === ListLoad.Ok
                x: 20
                text: albumModel.summary
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                color: screen.pal.label2
            }
            Item { width: 1; height: 24 }
        }
    }

    PageShown { page: screen; onShown: albumModel.start() }
}
