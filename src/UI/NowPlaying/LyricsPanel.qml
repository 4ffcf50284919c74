import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.NowPlaying

// The playing song's lyrics: synced lines follow the position (the current one lit, slightly larger
// and brought to the middle; a tap seeks there), plain lyrics read as text. Above them, while stems
// with vocals play, the karaoke vocals choice and, for Soft, the softness.
Item {
    id: panel
    property PlayerPort player: App.player
    readonly property LyricsModel lyrics: lm
    readonly property var pal: Env.palette
    objectName: "lyricsPanel"

    LyricsModel { id: lm; player: panel.player }

    Column {
        id: karaoke
        width: parent.width
        visible: lm.karaokeRows
        height: visible ? implicitHeight : 0
        Item {
            objectName: "vocalsRow"
            width: parent.width
            height: 44
            Row {
                x: 28
                y: 8
                spacing: 12
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Vocals"
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.DemiBold
                    color: panel.pal.label2
                }
                // A segmented picker: one group, one choice.
                Rectangle {
                    id: picker
                    objectName: "vocalsPicker"
                    Accessible.name: "Vocals"
                    width: 3 * 64 + 4
                    height: 32
                    radius: 8
                    color: panel.pal.fill
                    ButtonGroup { id: vocalsGroup; exclusive: true }
                    Row {
                        x: 2
                        y: 2
                        Repeater {
                            model: ["On", "Soft", "Off"]
                            AbstractButton {
                                id: segment
                                required property int index
                                required property string modelData
                                objectName: "vocals" + modelData
                                ButtonGroup.group: vocalsGroup
                                // The setting decides; a click only asks the player.
                                checked: lm.vocals === index
                                width: 64
                                height: 28
                                text: modelData
                                Accessible.name: modelData
                                background: Rectangle {
                                    radius: 7
                                    color: segment.checked ? panel.pal.cell : "transparent"
                                    border.width: segment.checked ? 1 : 0
                                    border.color: panel.pal.separator
                                }
                                contentItem: Label {
                                    text: segment.text
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    font.pixelSize: 13
                                    font.weight: segment.checked ? Font.DemiBold : Font.Normal
                                    color: panel.pal.label
                                }
                                onClicked: {
                                    Haptics.selection()
                                    lm.chooseVocals(index)
                                }
                            }
                        }
                    }
                }
            }
        }
        Item {
            objectName: "softRow"
            visible: lm.softRow
            width: parent.width
            height: visible ? 44 : 0
            Label {
                id: softLabel
                x: 28
                anchors.verticalCenter: parent.verticalCenter
                text: "Softness"
                font.pixelSize: Typography.subheadline
                font.weight: Font.DemiBold
                color: panel.pal.label2
            }
            Slider {
                id: slider
                handle: SliderKnob { control: slider }
                objectName: "softness"
                anchors.left: softLabel.right
                anchors.leftMargin: 12
                anchors.right: softValue.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                from: -30
                to: -3
                stepSize: 1
                value: lm.softDb
                Accessible.name: "Softness"
                onMoved: lm.setSoftness(value)
            }
            Label {
                id: softValue
                objectName: "softValue"
                anchors.right: parent.right
                anchors.rightMargin: 28
                anchors.verticalCenter: parent.verticalCenter
                width: 46
                horizontalAlignment: Text.AlignRight
                text: lm.softText
                font.family: Typography.digits
                font.pixelSize: Typography.subheadline
                color: panel.pal.label2
            }
        }
    }

    Item {
        id: area
        anchors.top: karaoke.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        BusyIndicator {
            objectName: "lyricsSpinner"
            anchors.centerIn: parent
            running: lm.loading
            visible: lm.loading
        }
        Label {
            objectName: "lyricsMessage"
            anchors.centerIn: parent
            visible: lm.message !== ""
            text: lm.message
            font.pixelSize: Typography.title3
            font.weight: Font.DemiBold
            color: panel.pal.label2
        }
        ListView {
            id: lines
            objectName: "lyricsLines"
            anchors.fill: parent
            visible: !lm.loading && count > 0
            clip: true
            model: lm
            reuseItems: true
            spacing: lm.synced ? 18 : 6
            topMargin: lm.synced ? 120 : 16
            bottomMargin: lm.synced ? 120 : 16
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: line
                required property int index
                required property string text
                required property bool current
                objectName: "lyricsLine" + index
                width: ListView.view.width
                height: words.implicitHeight
                Label {
                    id: words
                    x: 28
                    width: parent.width - 56
                    text: line.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: lm.synced ? Typography.title2 : Typography.body
                    font.weight: lm.synced ? Font.Bold : Font.Normal
                    color: !lm.synced || line.current ? panel.pal.label : panel.pal.label3
                    transformOrigin: Item.Left
                    scale: line.current ? 1.03 : 1
                    Behavior on scale { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }
                    Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.OutQuad } }
                }
                TapHandler { onTapped: lm.seekTo(line.index) }
            }
            // positionViewAtIndex does not animate: the target is computed and eased over 0.4 s.
            NumberAnimation {
                id: centre
                target: lines
                property: "contentY"
                duration: 400
                easing.type: Easing.InOutQuad
            }
            function centreOn(row) {
                const item = itemAtIndex(row)
                if (!item)
                    return positionViewAtIndex(row, ListView.Center)
                const top = originY - topMargin
                const bottom = Math.max(top, originY + contentHeight + bottomMargin - height)
                centre.to = Math.max(top, Math.min(bottom, item.y + item.height / 2 - height / 2))
                centre.restart()
            }
        }
        Connections {
            target: lm
            function onAtChanged() {
                if (lm.at >= 0 && lm.synced)
                    Qt.callLater(() => lines.centreOn(lm.at))
            }
        }
    }
}
