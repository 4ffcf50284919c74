import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "Tab Bar": the tabs in the bar (each but Settings removable) and the tabs that can be added at the
// end while the bar has room. Every change is written at once.
SettingsPage {
    id: screen
    objectName: "tabBarScreen"
    heading: "Tab Bar"
    property TabBarModel tabs: TabBarModel {}

    SettingsSection {
        header: "In the bar"
        footer: screen.tabs.footer
        Repeater {
            id: shownRows
            model: screen.tabs.shown
            SettingsRow {
                id: row
                required property int index
                required property string title
                required property string symbol
                required property bool removable
                objectName: "shown-" + title
                inset: 92
                line: index < shownRows.count - 1
                clip: true
                // A swipe to the left past a third of a thumb removes the tab.
                DragHandler {
                    id: swipe
                    objectName: "swipe"
                    enabled: row.removable
                    target: null
                    xAxis.enabled: true
                    yAxis.enabled: false
                    onActiveChanged: if (!active && translation.x < -60) screen.tabs.removeAt(row.index)
                }
                Rectangle {
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.right: parent.right
                    width: swipe.active ? Math.max(0, -swipe.translation.x) : 0
                    color: screen.pal.red
                    Label {
                        anchors.centerIn: parent
                        visible: parent.width > 70
                        text: "Delete"
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body
                        color: "white"
                    }
                }
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Item {
                        width: 22
                        height: 22
                        anchors.verticalCenter: parent.verticalCenter
                        Icon {
                            objectName: "removeButton"
                            anchors.centerIn: parent
                            visible: row.removable
                            name: "minus.circle"
                            size: 22
                            color: screen.pal.red
                            TapHandler { onTapped: screen.tabs.removeAt(row.index) }
                        }
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.symbol
                        size: 22
                        color: screen.pal.label
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body
                        color: screen.pal.label
                    }
                }
                Label {
                    visible: !row.removable
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Always on"
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.body
                    color: screen.pal.label2
                }
            }
        }
    }

    SettingsSection {
        visible: availableRows.count > 0
        header: "Available"
        Repeater {
            id: availableRows
            model: screen.tabs.available
            SettingsRow {
                id: choice
                required property int index
                required property string title
                required property string symbol
                required property int tab
                required property bool addable
                objectName: "available-" + title
                inset: 52
                line: index < availableRows.count - 1
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: choice.symbol
                        size: 22
                        color: choice.addable ? screen.pal.label : screen.pal.label3
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: choice.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body
                        color: choice.addable ? screen.pal.label : screen.pal.label3
                    }
                }
                Icon {
                    objectName: "addButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus.circle.fill"
                    size: 22
                    color: choice.addable ? screen.pal.accent : screen.pal.label2
                }
                TapHandler {
                    enabled: choice.addable
                    onTapped: screen.tabs.add(choice.tab)
                }
            }
        }
    }

    SettingsSection {
        ActionCell {
            objectName: "resetTabs"
            title: "Reset to default"
            line: false
            onClicked: screen.tabs.reset()
        }
    }
}
