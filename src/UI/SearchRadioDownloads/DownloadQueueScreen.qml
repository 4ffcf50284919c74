import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.SearchRadioDownloads
import Quavora.Components

// Every download, song by song: the ones to come, the failed and the complete, each with its live
// status and, while it downloads, a bar.
ScreenPage {
    id: screen
    property var route: undefined
    property string name: "DownloadQueueScreen"
    readonly property string detail: route !== undefined ? route.label : ""
    readonly property Ui ui: Env.ui
    readonly property DownloadQueueModel queue: queueModel
    objectName: "downloadQueueScreen"

    DownloadQueueModel { id: queueModel }

    title: "Download Queue"
    tools: [
        Item {
            objectName: "retryFailed"
            visible: queueModel.hasFailed
            width: retryText.implicitWidth + 16
            height: 32
            Text {
                id: retryText
                anchors.centerIn: parent
                text: "Retry Failed"
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: screen.pal.accent
            }
            TapHandler { onTapped: queueModel.retryFailed() }
        }
    ]

    Text {
        objectName: "queueEmpty"
        visible: queueModel.empty
        x: 20
        y: 16
        text: "Nothing in the queue"
        textFormat: Text.PlainText
        font.pixelSize: Typography.body
        color: screen.pal.label2
    }

    ThemedList {
        id: list
        objectName: "queueList"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        visible: !queueModel.empty
        model: queueModel
        section.property: "section"
        section.delegate: Item {
            required property string section
            width: ListView.view.width
            height: 40
            Header {
                anchors.bottom: parent.bottom
                x: 4
                width: parent.width - 8
                text: parent.section
            }
        }
        footer: Item { width: 1; height: 24 }
        delegate: Item {
            id: row
            required property int index
            required property string title
            required property string line
            required property real progress
            objectName: "queueRow" + index
            width: ListView.view.width
            height: column.implicitHeight + 20
            Column {
                id: column
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Typography.body
                    color: screen.pal.label
                }
                Text {
                    objectName: "queueLine"
                    width: parent.width
                    text: row.line
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Typography.caption
                    color: screen.pal.label2
                }
                ProgressBar {
                    objectName: "queueBar"
                    visible: row.progress >= 0
                    width: parent.width
                    from: 0
                    to: 1
                    value: Math.max(0, row.progress)
                }
            }
            Rectangle {
                x: 20
                width: parent.width - 20
                height: 1
                anchors.bottom: parent.bottom
                color: screen.pal.separator
            }
        }
    }

    PageShown { page: screen; onShown: queueModel.start() }
}
