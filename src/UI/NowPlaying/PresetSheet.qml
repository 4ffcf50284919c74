import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quavora.Components
import Quavora.NowPlaying

// The modal sheet that makes or edits an own mix preset: its name and six stems' level, mute and solo.
// Only Save writes.
Popup {
    id: sheet
    property PresetSheetModel model
    signal cancelled()
    signal saved()
    readonly property var pal: Env.palette

    objectName: "presetSheet"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    x: (parent ? (parent.width - width) / 2 : 0)
    y: parent ? Math.max(0, parent.height - height) : 0
    width: parent ? Math.min(parent.width, 560) : 400
    height: parent ? Math.min(parent.height - 24, 640) : 600
    onClosed: if (model) cancelled()
    // The name takes the keys from the moment the sheet shows, before it has grown in.
    onVisibleChanged: if (visible) nameField.forceActiveFocus()

    background: Rectangle { color: sheet.pal.groupedBg; radius: 12 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: Flickable {
        clip: true
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 0

            // Cancel, the title, Save.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                Text {
                    objectName: "cancelButton"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Cancel"
                    font.pixelSize: Typography.body
                    color: sheet.pal.accent
                    TapHandler { onTapped: sheet.cancelled() }
                }
                Text {
                    anchors.centerIn: parent
                    text: sheet.model ? sheet.model.title : ""
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.body
                    font.weight: Font.DemiBold
                    color: sheet.pal.label
                }
                Text {
                    objectName: "saveButton"
                    readonly property bool on: sheet.model !== null && sheet.model.canSave
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Save"
                    font.pixelSize: Typography.body
                    font.weight: Font.DemiBold
                    color: on ? sheet.pal.accent : sheet.pal.label3
                    TapHandler { enabled: parent.on; onTapped: sheet.saved() }
                }
            }

            // The name.
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.preferredHeight: 46
                radius: 10
                color: sheet.pal.cell
                TextField {
                    id: nameField
                    objectName: "nameField"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    placeholderText: "Preset name"
                    text: sheet.model ? sheet.model.name : ""
                    color: sheet.pal.label
                    placeholderTextColor: sheet.pal.label3
                    background: null
                    onTextEdited: if (sheet.model) sheet.model.name = text
                }
            }

            // Stems, with Reset.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 22
                Layout.bottomMargin: 6
                Text {
                    text: "STEMS"
                    font.pixelSize: 13
                    color: sheet.pal.label2
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "resetButton"
                    text: "Reset"
                    font.pixelSize: 13
                    color: sheet.pal.accent
                    TapHandler { onTapped: if (sheet.model) sheet.model.reset() }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: stems.height
                radius: 10
                color: sheet.pal.cell
                Column {
                    id: stems
                    width: parent.width
                    Repeater {
                        model: sheet.model
                        delegate: FaderRow {
                            id: line
                            required property int index
                            required property string stemLabel
                            required property color stemColor
                            required property int stemPercent
                            required property real level
                            required property bool muted
                            required property bool solo
                            required property bool dimmed
                            readonly property color tint: dimmed ? pal.label3 : stemColor
                            objectName: "sheetStem" + index
                            x: 16
                            width: stems.width - 32
                            height: 46
                            label: stemLabel
                            percent: stemPercent
                            dim: dimmed
                            dot: tint
                            fader: Component {
                                FaderSlider {
                                    value: line.level
                                    fill: line.tint
                                    detent: 0.8
                                    onMoved: (v) => sheet.model.setLevel(line.index, v)
                                }
                            }
                            trailing: Component {
                                Row {
                                    spacing: 8
                                    ToggleBox {
                                        text: "M"; on: line.muted; onColor: sheet.pal.red
                                        onTapped: sheet.model.toggleMute(line.index)
                                    }
                                    ToggleBox {
                                        text: "S"; on: line.solo; onColor: "#FFCC00"
                                        onTapped: sheet.model.toggleSolo(line.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 6
                text: "Stems a song doesn't have are skipped when the preset is applied."
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: sheet.pal.label2
            }
        }
    }
}
