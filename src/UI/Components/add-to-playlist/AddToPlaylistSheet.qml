import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quavora.Components

// The add-to-playlist sheet's content: title bar with Cancel, the songs' header, the kind picker, the
// mix chips (stem kind), the new-playlist row and the playlists of the chosen kind.
Item {
    id: sheet
    required property Overlays overlays
    signal cancel()
    readonly property var pal: Env.palette
    readonly property AddToPlaylistModel model: atp
    objectName: "addToPlaylistSheet"

    AddToPlaylistModel {
        id: atp
        overlays: sheet.overlays
    }

    Item {
        id: bar
        width: parent.width
        height: 52
        Label {
            anchors.centerIn: parent
            text: "Add to Playlist"
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: sheet.pal.label
        }
        DialogButton {
            objectName: "addCancel"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            label: "Cancel"
            color: sheet.pal.accent
            onTapped: sheet.cancel()
        }
    }

    ListView {
        id: list
        objectName: "addTargets"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: atp
        header: Column {
            width: list.width
            spacing: 0
            // The songs.
            Row {
                x: 16
                height: 64
                spacing: 12
                Artwork {
                    anchors.verticalCenter: parent.verticalCenter
                    thumb: atp.headerThumb
                    size: 48
                    corner: 6
                    placeholder: "music.note"
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    width: list.width - 16 - 48 - 12 - 16
                    Text {
                        objectName: "addHeaderTitle"
                        width: parent.width
                        text: atp.headerTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Typography.body
                        color: sheet.pal.label
                    }
                    Text {
                        objectName: "addHeaderSubtitle"
                        width: parent.width
                        text: atp.headerSubtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Typography.subheadline
                        color: sheet.pal.label2
                    }
                }
            }
            // The kind picker.
            TabBar {
                id: kinds
                objectName: "kindPicker"
                x: 16
                width: list.width - 32
                currentIndex: atp.kind
                onCurrentIndexChanged: if (currentIndex !== atp.kind) atp.kind = currentIndex
                Material.accent: sheet.pal.accent
                background: Rectangle { color: sheet.pal.fill; radius: 8 }
                Repeater {
                    model: ["Plex", "Stem"]
                    TabButton {
                        id: kindTab
                        required property string modelData
                        required property int index
                        objectName: "kind" + modelData
                        background: Ink { control: kindTab }
                        contentItem: Text {
                            text: parent.modelData
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Typography.subheadline
                            font.weight: Font.Medium
                            color: parent.index === atp.kind ? sheet.pal.accent : sheet.pal.label
                        }
                    }
                }
            }
            Item { width: 1; height: 8 }
            // The mix chips, stem kind only.
            Column {
                visible: atp.kind === AddToPlaylistModel.Stem
                width: list.width
                Text {
                    x: 16
                    text: "MIX"
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption
                    color: sheet.pal.label2
                    bottomPadding: 4
                }
                ListView {
                    objectName: "mixChips"
                    x: 16
                    width: list.width - 16
                    height: 34 + 16
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    model: atp.chips
                    topMargin: 8
                    delegate: Rectangle {
                        id: chip
                        required property int index
                        required property string title
                        readonly property bool chosen: index === atp.mixIndex
                        objectName: "chip" + index
                        height: 34
                        width: chipText.implicitWidth + 24
                        radius: height / 2
                        color: chosen ? sheet.pal.accent : sheet.pal.fill
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: chip.title
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.subheadline
                            font.weight: Font.Medium
                            color: chip.chosen ? "white" : sheet.pal.label
                        }
                        TapHandler { enabled: atp.busy === ""; onTapped: { Haptics.selection(); atp.chooseMix(chip.index) } }
                    }
                }
            }
            // The new-playlist row.
            Item {
                width: list.width
                height: 52
                Row {
                    objectName: "newPlaylist"
                    visible: !atp.naming
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Icon { name: "plus"; size: 20; color: sheet.pal.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: atp.kind === AddToPlaylistModel.Stem ? "New Stem Playlist" : "New Playlist"
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body
                        color: sheet.pal.accent
                    }
                }
                TapHandler {
                    enabled: !atp.naming
                    onTapped: { atp.naming = true; nameField.forceActiveFocus() }
                }
                RowLayout {
                    visible: atp.naming
                    x: 16
                    width: list.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    TextField {
                        id: nameField
                        objectName: "nameField"
                        Layout.fillWidth: true
                        placeholderText: atp.kind === AddToPlaylistModel.Stem ? "Stem playlist name" : "Playlist name"
                        text: atp.name
                        onTextEdited: atp.name = text
                        selectByMouse: true
                        onAccepted: atp.create()
                    }
                    DialogButton {
                        objectName: "createButton"
                        label: "Create"
                        bold: true
                        color: sheet.pal.accent
                        enabled: atp.canCreate
                        onTapped: if (enabled) atp.create()
                    }
                }
            }
            // The state of the server list: not in Plex, loading, or the load's failure.
            Item {
                visible: atp.loading || atp.message !== ""
                width: list.width
                height: visible ? 52 : 0
                BusyIndicator {
                    anchors.centerIn: parent
                    running: atp.loading
                    visible: atp.loading
                    height: 32
                    width: 32
                }
                Text {
                    objectName: "addMessage"
                    x: 16
                    width: list.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    visible: atp.message !== ""
                    text: atp.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.subheadline
                    color: sheet.pal.label2
                }
            }
        }
        delegate: Item {
            id: row
            required property int index
            required property string title
            required property string subtitle
            required property string thumb
            required property string placeholder
            required property bool busy
            objectName: "target" + index
            width: list.width
            height: 60
            opacity: atp.busy === "" || busy ? 1 : 0.5
            Artwork {
                id: art
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                thumb: row.thumb
                size: 44
                corner: 5
                placeholder: row.placeholder
            }
            Column {
                anchors.left: art.right
                anchors.leftMargin: 12
                anchors.right: spinner.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Typography.body
                    color: sheet.pal.label
                }
                Text {
                    width: parent.width
                    text: row.subtitle
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption
                    color: sheet.pal.label2
                }
            }
            BusyIndicator {
                id: spinner
                objectName: "rowSpinner"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: row.busy ? 28 : 0
                height: 28
                running: row.busy
                visible: row.busy
            }
            TapHandler { enabled: atp.busy === ""; onTapped: atp.choose(row.index) }
        }
    }
}
