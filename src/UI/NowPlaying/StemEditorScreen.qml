import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quavora.Components
import Quavora.NowPlaying

// The mix preset editor: the locked preset, the mixer bar in order (move, delete, open your own), and
// bringing hidden built-ins back or deleting all your presets. The preset sheet opens over it.
Page {
    id: screen
    property var route: undefined
    property string name: ""
    property StemEditorModel editor: StemEditorModel { overlays: Env.overlays }
    readonly property Ui ui: Env.ui
    readonly property var pal: Env.palette
    readonly property bool canGoBack: StackView.view !== null && StackView.index > 0
    readonly property real room: StackView.view ? StackView.view.room : 0
    objectName: "stemEditor"

    background: Rectangle { color: screen.pal.groupedBg }

    header: Item {
        implicitHeight: 52
        Item {
            visible: screen.canGoBack
            width: 44; height: parent.height
            x: 4
            Icon { anchors.centerIn: parent; name: "chevron.left"; color: screen.pal.accent }
            TapHandler { onTapped: screen.ui.pop() }
            objectName: "backButton"
        }
        Label {
            anchors.centerIn: parent
            text: "Stem Editor"
            font.pixelSize: Typography.body
            font.weight: Font.Bold
            color: screen.pal.label
        }
    }

    component SectionText: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: screen.pal.label2
        textFormat: Text.PlainText
    }

    // A short list: one column, every row made.
    Flickable {
        id: list
        objectName: "barList"
        anchors.fill: parent
        anchors.bottomMargin: screen.room
        clip: true
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            width: list.width
            spacing: 0
            // Locked.
            ColumnLayout {
                visible: screen.editor.hasLocked
                Layout.fillWidth: true
                spacing: 0
                SectionText { text: "LOCKED"; Layout.topMargin: 18; Layout.bottomMargin: 6 }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.preferredHeight: 48
                    radius: 10
                    color: screen.pal.cell
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 14
                        SettingsIcon { name: "lock.fill"; tint: "#FF9500" }
                        Text {
                            Layout.fillWidth: true
                            text: screen.editor.lockedName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Typography.body
                            color: screen.pal.label
                        }
                        Text {
                            objectName: "unlockButton"
                            text: "Unlock"
                            font.pixelSize: Typography.body
                            color: screen.pal.accent
                            TapHandler { onTapped: screen.editor.unlock() }
                        }
                    }
                }
                SectionText {
                    Layout.topMargin: 6
                    text: "Every song starts with this mix, whether or not Keep Stem Mix Between Songs is on. Right-click a preset in the mixer to lock or unlock it."
                }
            }
            SectionText { text: "MIXER BAR"; Layout.topMargin: 18; Layout.bottomMargin: 6 }

            // The bar and New Preset on one rounded card; rows are dragged by their handle.
            Rectangle {
                objectName: "barCard"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: bar.height + 48
                radius: 10
                color: screen.pal.cell

                ReorderableList {
                    id: bar
                    objectName: "barRows"
                    width: parent.width
                    height: count * 48
                    // The screen scrolls; the list only reorders.
                    interactive: false
                    model: screen.editor
                    onMoveRequested: (source, destination) => screen.editor.reorder(source, destination)
                    delegate: Item {
                        id: row
                        required property int index
                        required property string presetId
                        required property string name
                        required property bool custom
                        required property bool deletable
                        required property bool armed
                        readonly property bool lifted: bar.dragFrom === index
                        objectName: "preset" + index
                        width: ListView.view.width
                        height: 48
                        z: lifted ? 5 : 0
                        transform: Translate { y: row.lifted ? bar.dragDy : 0 }
                        Rectangle {
                            anchors.fill: parent
                            visible: row.lifted
                            color: screen.pal.cell
                            opacity: 0.95
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            x: 60
                            width: parent.width - 60
                            height: 1
                            color: screen.pal.separator
                        }
                        // With Delete showing, a tap on the row only hides it again.
                        TapHandler { onTapped: row.armed ? screen.editor.disarm() : screen.editor.open(row.index) }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 4
                            spacing: 14
                            Item {
                                objectName: "delete"
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                                opacity: row.deletable ? 1 : 0.3
                                Rectangle { anchors.fill: parent; radius: 11; color: screen.pal.red }
                                Rectangle { anchors.centerIn: parent; width: 10; height: 2; color: "white" }
                                rotation: row.armed ? 90 : 0
                                Behavior on rotation { NumberAnimation { duration: 150 } }
                                // The first step: reveals Delete.
                                ControlTap { enabled: row.deletable; onTapped: screen.editor.arm(row.index) }
                            }
                            SettingsIcon {
                                name: row.custom ? "person.fill" : "slider.horizontal.3"
                                tint: row.custom ? "#AF52DE" : "#5AC8FA"
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Typography.body
                                color: screen.pal.label
                            }
                            Icon {
                                visible: row.custom
                                name: "slider.vertical.3"
                                size: 18
                                color: screen.pal.label3
                            }
                            Rectangle {
                                objectName: "confirmDelete" + row.index
                                visible: row.armed
                                Layout.preferredWidth: deleteLabel.implicitWidth + 24
                                Layout.fillHeight: true
                                color: screen.pal.red
                                Text {
                                    id: deleteLabel
                                    anchors.centerIn: parent
                                    text: "Delete"
                                    font.pixelSize: Typography.body
                                    color: "white"
                                }
                                ControlTap { onTapped: screen.editor.remove(row.index) }
                            }
                            Item {
                                objectName: "presetHandle" + row.index
                                visible: !row.armed
                                Layout.preferredWidth: 44
                                Layout.fillHeight: true
                                Icon {
                                    anchors.centerIn: parent
                                    name: "line.3.horizontal"
                                    size: 22
                                    color: screen.pal.label3
                                }
                                // A click on the handle moves nothing and opens nothing.
                                ControlTap {}
                                DragHandler {
                                    target: null
                                    yAxis.enabled: true
                                    xAxis.enabled: false
                                    dragThreshold: 4
                                    // Neither the screen nor the row takes a drag the handle started.
                                    grabPermissions: PointerHandler.CanTakeOverFromAnything
                                    onActiveChanged: {
                                        if (active) {
                                            bar.beginDrag(row.index)
                                            Haptics.selection()
                                        } else {
                                            bar.endDrag()
                                        }
                                    }
                                    onTranslationChanged: if (active) bar.dragBy(row.y, row.height, translation.y)
                                }
                            }
                        }
                    }
                }
                Item {
                    objectName: "newPreset"
                    y: bar.height
                    width: parent.width
                    height: 48
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        spacing: 10
                        Icon { name: "plus.circle.fill"; size: 22; color: screen.pal.accent }
                        Text { text: "New Preset"; font.pixelSize: Typography.body; color: screen.pal.accent }
                        Item { Layout.fillWidth: true }
                    }
                    TapHandler { onTapped: screen.editor.openNew() }
                }
            }
            SectionText {
                Layout.topMargin: 6
                text: "Drag to reorder and tap one of yours to change it. The Mix button on the car display, in the media controls and in the widgets goes through this list in this order."
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 30
                Layout.preferredHeight: 96
                radius: 10
                color: screen.pal.cell
                Column {
                    anchors.fill: parent
                    Item {
                        objectName: "restore"
                        width: parent.width; height: 48
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            spacing: 14
                            SettingsIcon { name: "arrow.counterclockwise"; tint: "#34C759" }
                            Text {
                                Layout.fillWidth: true
                                text: "Restore Deleted Presets"
                                font.pixelSize: Typography.body
                                color: screen.editor.hiddenCount > 0 ? screen.pal.label : screen.pal.label3
                            }
                            Text {
                                visible: screen.editor.hiddenCount > 0
                                text: screen.editor.hiddenCount
                                font.pixelSize: Typography.body
                                color: screen.pal.label2
                            }
                        }
                        TapHandler {
                            enabled: screen.editor.hiddenCount > 0
                            onTapped: screen.editor.restoreHidden()
                        }
                    }
                    Rectangle { x: 60; width: parent.width - 60; height: 1; color: screen.pal.separator }
                    Item {
                        objectName: "deleteAll"
                        width: parent.width; height: 47
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            spacing: 14
                            SettingsIcon { name: "trash"; tint: "#FF3B30" }
                            Text {
                                Layout.fillWidth: true
                                text: "Delete All Custom Presets"
                                font.pixelSize: Typography.body
                                color: screen.editor.ownCount > 0 ? screen.pal.red : screen.pal.label3
                            }
                        }
                        TapHandler {
                            enabled: screen.editor.ownCount > 0
                            onTapped: screen.editor.deleteAllOwn()
                        }
                    }
                }
            }
            SectionText {
                Layout.topMargin: 6
                Layout.bottomMargin: 24
                text: screen.editor.restoreFooter
            }
        }
    }

    PresetSheet {
        id: sheetView
        model: screen.editor.sheet
        visible: screen.editor.sheet !== null
        onCancelled: screen.editor.closeSheet()
        onSaved: screen.editor.saveSheet()
    }
}
