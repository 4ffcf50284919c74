import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Equaliser

// "Equalizer": the switches, the output and its profile, the mode, the active profile's curve and ten
// bands with the resulting preamp, and its profile, filters and presets. Everything comes from and goes
// to the equaliser controller through the view model.
SettingsPage {
    id: screen
    heading: "Equalizer"
    objectName: "eqScreen"
    property EqScreenModel eq: EqScreenModel { ui: screen.ui }

    Component.onCompleted: eq.refreshRoute()
    StackView.onActivated: eq.refreshRoute()

    SettingsSection {
        footer: "Anti-clipping lowers the volume by the curve's highest boost so loud songs don't distort."
        ToggleCell {
            objectName: "eqToggle"
            title: "Equalizer"; icon: "slider.vertical.3"
            iconBg: Env.theme ? Env.theme.tileAccent : screen.pal.accent
            checked: screen.eq.on
            onToggled: (on) => screen.eq.setOn(on)
        }
        ToggleCell {
            objectName: "antiClipToggle"
            title: "Anti-Clipping Preamp"; icon: "waveform.path.ecg"; iconBg: "#FF3B30"
            checked: screen.eq.antiClip
            onToggled: (on) => screen.eq.setAntiClip(on)
            line: false
        }
    }
    SettingsSection {
        header: "Output"
        footer: screen.eq.modeFooter
        ValueCell {
            objectName: "outputRow"
            title: screen.eq.outputLabel
            value: screen.eq.outputValue
            icon: screen.eq.outputIcon
            iconBg: screen.eq.outputColor
            TapHandler { onTapped: screen.eq.deviceSheet() }
        }
        SettingsRow {
            line: false
            Label {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Mode"
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: screen.pal.label
            }
            Segmented {
                objectName: "modePicker"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(220, parent.width * 0.6)
                options: ["Automatic", "Manual"]
                current: screen.eq.automatic ? 0 : 1
                onChosen: (i) => screen.eq.setAutomatic(i === 0)
            }
        }
    }
    SettingsSection {
        visible: screen.eq.hasActive
        header: screen.eq.header
        SettingsRow {
            line: false
            implicitHeight: bandsBox.height + 16
            Column {
                id: bandsBox
                y: 8
                x: 12
                width: parent.width - 24
                spacing: 12
                ResponseCurve {
                    objectName: "eqCurve"
                    width: parent.width
                    height: 64
                    chain: screen.eq.chain
                    preampDb: screen.eq.preampDb
                    equaliserOn: screen.eq.on
                    range: 15
                    bandMarkers: true
                    labels: false
                }
                BandColumns {
                    objectName: "bands"
                    eq: screen.eq
                    width: parent.width
                    height: 124 + 2 * 16 + 2 * 4
                }
                Item {
                    width: parent.width
                    height: 20
                    Label {
                        text: "Preamp"
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.subheadline
                        color: screen.pal.label2
                    }
                    Label {
                        objectName: "preampValue"
                        anchors.right: parent.right
                        text: screen.eq.preampText
                        font.family: Typography.digits
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.subheadline
                        color: screen.pal.label2
                    }
                }
            }
        }
    }
    SettingsSection {
        visible: screen.eq.hasActive
        ValueCell {
            objectName: "profileRow"
            title: "Profile"
            value: screen.eq.activeName
            TapHandler {
                longPressThreshold: 0.5
                onTapped: screen.eq.profilesSheet()
                onLongPressed: screen.eq.profileMenu()
            }
        }
        ValueCell {
            objectName: "filtersRow"
            title: "Parametric Filters"
            value: screen.eq.filtersValue
            chevron: true
            TapHandler { onTapped: screen.eq.openFilters() }
        }
        ValueCell {
            objectName: "presetsRow"
            title: "Presets"
            value: screen.eq.presetsValue
            line: false
            TapHandler { onTapped: screen.eq.presetsSheet() }
        }
    }
}
