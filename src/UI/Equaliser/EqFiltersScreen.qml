import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Equaliser

// "Filters": one profile's curve with numbered handles (a tap opens the nearest), its manual preamp,
// and its parametric filters with their switches. The title bar's menu pastes or copies APO text.
SettingsPage {
    id: screen
    heading: "Filters"
    objectName: "eqFiltersScreen"
    readonly property string profileId: route !== undefined && route.texts.length > 0 ? route.texts[0] : ""
    property EqFiltersModel filters: EqFiltersModel { ui: screen.ui; profileId: screen.profileId }

    Component.onCompleted: filters.appeared()
    StackView.onActivated: filters.appeared()

    actions: [
        Item {
            objectName: "apoButton"
            width: 40; height: 52
            Icon { anchors.centerIn: parent; name: "ellipsis.circle"; color: screen.pal.accent }
            TapHandler { onTapped: screen.filters.apoMenu() }
        },
        Item {
            objectName: "addButton"
            width: 40; height: 52
            Icon { anchors.centerIn: parent; name: "plus"; color: screen.pal.accent }
            TapHandler { onTapped: screen.filters.add() }
        }
    ]

    SettingsSection {
        header: screen.filters.name
        footer: "Tap a numbered handle to edit that filter. Right-channel filters are orange. Paste a headphone-correction ParametricEQ.txt (from the ••• menu) to load a headphone correction."
        SettingsRow {
            line: false
            implicitHeight: 170 + 12
            ResponseCurve {
                id: curve
                objectName: "filtersCurve"
                x: 12; y: 6
                width: parent.width - 24
                height: 170
                chain: screen.filters.chain
                preampDb: screen.filters.totalPreamp
                equaliserOn: screen.filters.on
                range: 18
                bandMarkers: false
                nodes: screen.filters.nodes
                labels: true
                TapHandler { onTapped: (point) => screen.filters.tap(point.position.x, point.position.y, curve.width) }
            }
        }
    }
    SettingsSection {
        header: "Preamp"
        footer: screen.filters.preampFooter
        SettingsRow {
            line: false
            FaderSlider {
                objectName: "preampFader"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: preampLabel.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                value: screen.filters.preampPosition
                fill: screen.pal.accent
                detent: 0.5
                thumb: 24
                onMoved: (v) => screen.filters.setPreampPosition(v)
            }
            ValueLabel {
                id: preampLabel
                objectName: "preampLabel"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 76
                text: screen.filters.preampText
                onTapped: screen.filters.preampPrompt()
            }
        }
    }
    SettingsSection {
        header: "Filters"
        Repeater {
            model: screen.filters
            delegate: SettingsRow {
                id: row
                required property int index
                required property string title
                required property string summary
                required property bool filterOn
                objectName: "filterRow" + index
                implicitHeight: summary !== "" ? 60 : 48
                Column {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: rowToggle.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Label {
                        width: parent.width
                        text: row.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body
                        color: row.filterOn ? screen.pal.label : screen.pal.label2
                        elide: Text.ElideRight
                    }
                    Label {
                        visible: row.summary !== ""
                        width: parent.width
                        text: row.summary
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.subheadline
                        color: screen.pal.label2
                        elide: Text.ElideRight
                    }
                }
                TapHandler {
                    longPressThreshold: 0.5
                    onTapped: screen.filters.open(row.index)
                    onLongPressed: screen.filters.rowMenu(row.index)
                }
                TapHandler {
                    acceptedButtons: Buttons.Right
                    onTapped: screen.filters.rowMenu(row.index)
                }
                GreenSwitch {
                    id: rowToggle
                    objectName: "filterSwitch" + row.index
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    checked: row.filterOn
                    onToggled: (on) => screen.filters.setFilterOn(row.index, on)
                }
            }
        }
        SettingsRow {
            objectName: "addFilterRow"
            line: false
            Label {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Add Filter…"
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: screen.pal.accent
            }
            TapHandler { onTapped: screen.filters.add() }
        }
    }
}
