import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.SearchRadioDownloads
import Quavora.Components

// The stations the listener entered: a tap plays one, the station on the air shows with pause and stop,
// and stations are added, edited (swipe or menu) and deleted (menu or a swipe from the trailing edge).
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "WebRadioScreen"
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property WebRadioModel stations: radioModel
    readonly property StationSheet sheet: stationSheet
    objectName: "webRadioScreen"

    WebRadioModel { id: radioModel }

    grouped: true
    title: "Web Radio"

    // A card's slice: rounded where the group starts or ends.
    component Slice: Item {
        id: slice
        property bool first: false
        property bool last: false
        x: 16
        width: parent.width - 32
        height: parent.height
        clip: true
        Rectangle {
            y: slice.first ? 0 : -12
            width: parent.width
            height: slice.height + (slice.first ? 0 : 12) + (slice.last ? 0 : 12)
            radius: 10
            color: screen.pal.cell
        }
    }

    ThemedList {
        id: list
        objectName: "stationList"
        grouped: true
        reuseItems: false
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        model: radioModel
        header: Column {
            width: list.width
            Item { width: 1; height: 12 }
            SettingsSection {
                objectName: "nowPlaying"
                visible: radioModel.onAir
                header: "Now Playing"
                Item {
                    width: parent.width
                    height: 64
                    SettingsIcon {
                        id: onAirIcon
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        name: "antenna.radiowaves.left.and.right"
                        tint: "#FF2D55"
                    }
                    Column {
                        anchors.left: onAirIcon.right
                        anchors.leftMargin: 14
                        anchors.right: pauseButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            objectName: "onAirName"
                            width: parent.width
                            text: radioModel.onAirName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Typography.body
                            color: screen.pal.label
                        }
                        Text {
                            objectName: "onAirState"
                            text: radioModel.playing ? "Live" : "Paused"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: screen.pal.label2
                        }
                    }
                    Item {
                        id: pauseButton
                        objectName: "radioToggle"
                        anchors.right: stopButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        Icon {
                            anchors.centerIn: parent
                            name: radioModel.playing ? "pause.fill" : "play.fill"
                            size: 20
                            color: screen.pal.accent
                        }
                        TapHandler { onTapped: radioModel.toggle() }
                    }
                    Item {
                        id: stopButton
                        objectName: "radioStop"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        Icon {
                            anchors.centerIn: parent
                            name: "stop.fill"
                            size: 18
                            color: screen.pal.accent
                        }
                        TapHandler { onTapped: radioModel.stop() }
                    }
                }
            }
            Item { width: 1; height: 18; visible: radioModel.onAir }
            Header {
                x: 16
                width: parent.width - 32
                text: "Stations"
            }
        }
        delegate: SwipeDelegate {
            id: row
            required property int index
            required property string name
            required property string url
            required property bool current
            objectName: "stationRow" + index
            width: ListView.view.width
            height: 60
            padding: 0
            // The control sizes its background: the card's slice sits inside it.
            background: Item { Slice { first: row.index === 0 } }
            contentItem: Item {
                SettingsIcon {
                    id: icon
                    x: 30
                    anchors.verticalCenter: parent.verticalCenter
                    name: "dot.radiowaves.left.and.right"
                    tint: "#5856D6"
                }
                Column {
                    anchors.left: icon.right
                    anchors.leftMargin: 14
                    anchors.right: bars.visible ? bars.left : parent.right
                    anchors.rightMargin: bars.visible ? 12 : 30
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    Text {
                        width: parent.width
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Typography.body
                        color: screen.pal.label
                    }
                    Text {
                        width: parent.width
                        text: row.url
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        color: screen.pal.label2
                    }
                }
                PlayingBars {
                    id: bars
                    objectName: "stationBars"
                    anchors.right: parent.right
                    anchors.rightMargin: 30
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.current
                    playing: radioModel.playing
                }
                Rectangle {
                    x: 16 + 14 + 30 + 14
                    width: parent.width - x - 16
                    height: 1
                    anchors.bottom: parent.bottom
                    color: screen.pal.separator
                }
            }
            swipe.left: Rectangle {
                objectName: "editAction"
                OwnedBy { owner: row }
                width: 88
                height: row.height
                color: "#FF9500"
                Label {
                    anchors.centerIn: parent
                    text: "Edit"
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.body
                    color: "white"
                }
                ControlTap {
                    onTapped: {
                        row.swipe.close()
                        radioModel.edit(row.index)
                    }
                }
            }
            // The list's own delete, from the trailing edge.
            swipe.right: Rectangle {
                objectName: "deleteAction"
                OwnedBy { owner: row }
                // Inside the card's edge, where the slid row leaves room.
                anchors.right: parent.right
                anchors.rightMargin: 16
                width: 88
                height: row.height
                color: "#FF3B30"
                Label {
                    anchors.centerIn: parent
                    text: "Delete"
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.body
                    color: "white"
                }
                ControlTap {
                    onTapped: {
                        row.swipe.close()
                        radioModel.removeRows([row.index])
                    }
                }
            }
            swipe.onCompleted: {
                // A full swipe runs the action.
                if (row.swipe.position >= 0.99) {
                    row.swipe.close()
                    radioModel.edit(row.index)
                }
            }
            OptionalMenu { items: radioModel.menu(row.index) }
            // The row's tap, as every list row takes it: the control's own click never came through
            // its menu area, and a swipe past the drag threshold cancels the tap.
            TapHandler {
                objectName: "stationTap"
                onTapped: {
                    if (row.swipe.position !== 0)
                        row.swipe.close()
                    else
                        radioModel.play(row.index)
                }
            }
        }
        footer: Column {
            width: list.width
            Item {
                objectName: "addStation"
                width: parent.width
                height: 52
                Slice { first: radioModel.count === 0; last: true }
                Icon {
                    id: plus
                    x: 30
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus.circle.fill"
                    size: 22
                    color: screen.pal.accent
                }
                Text {
                    anchors.left: plus.right
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add Station"
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.body
                    color: screen.pal.accent
                }
                TapHandler { onTapped: radioModel.add() }
            }
            Footer {
                x: 16
                width: parent.width - 32
                text: "Any direct stream URL works (MP3, AAC or HLS). Playing a station pauses your queue, and playing a song stops the station."
            }
            Item { width: 1; height: 24 }
        }
    }

    StationSheet { id: stationSheet; stations: radioModel }
}
