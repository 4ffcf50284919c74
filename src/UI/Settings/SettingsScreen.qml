import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// The Settings tab's first page: the set-up path, then the options by theme.
SettingsPage {
    id: screen
    objectName: "settingsScreen"
    heading: "Settings"
    name: "SettingsScreen"
    property SettingsRootModel settings: SettingsRootModel {}
    readonly property var stemColors: [settings.stemColor("vocals"), settings.stemColor("drums"),
                                       settings.stemColor("bass"), settings.stemColor("other")]
    onActiveChanged: if (active) settings.reload()

    SettingsSection {
        Item {
            width: parent.width
            height: 26 + 20
            Row {
                x: 16
                y: 14
                spacing: 12
                StemMark { factor: 1; colors: screen.stemColors; anchors.bottom: wordmark.baseline }
                Wordmark {
                    id: wordmark
                    objectName: "wordmark"
                    text: "Quavora"
                    pixelSize: 30
                    color: screen.pal.label
                }
            }
            Label {
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 14 + 30 - height - 4
                text: screen.settings.appVersion
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.family: Typography.digits
                color: screen.pal.label3
            }
        }
        PathStop {
            objectName: "musicStop"
            title: "Music Servers"
            detail: screen.settings.musicDetail
            tint: screen.stemColors[0]
            on: screen.settings.musicOn
            first: true
            route: screen.to(Route.Servers, [])
        }
        PathStop {
            objectName: "stemStop"
            title: "Stem Server"
            detail: screen.settings.stemDetail
            tint: screen.stemColors[1]
            on: screen.settings.stemOn
            route: screen.to(Route.StemServer, [])
        }
        PathStop {
            objectName: "deviceStop"
            title: screen.settings.deviceTitle
            detail: screen.settings.deviceDetail
            tint: screen.stemColors[2]
            on: true
            last: true
            route: screen.to(Route.Storage, [])
        }
    }

    SettingsSection {
        header: "Listening"
        NavCell {
            title: "Stem Editor"; value: screen.settings.stemEditorValue
            icon: "slider.horizontal.3"; iconBg: "#AF52DE"; route: screen.to(Route.StemEditor, [])
        }
        NavCell {
            title: "Stem Quality"; value: screen.settings.qualityValue
            icon: "gauge.with.dots.needle.67percent"; iconBg: "#FF2D55"; route: screen.to(Route.Quality, [])
        }
        ToggleCell {
            title: "Keep Mix Between Songs"; icon: "speaker.wave.2.fill"; iconBg: "#5856D6"
            checked: screen.settings.keepStemMix
            onToggled: on => screen.settings.keepStemMix = on
        }
        CrossfadeCells { settings: screen.settings }
        SoftVocalsCell { settings: screen.settings; line: false }
    }

    SettingsSection {
        header: "Sound and look"
        NavCell {
            title: "Equalizer"; value: screen.settings.eqValue
            icon: "slider.vertical.3"; iconBg: "#34C759"; route: screen.to(Route.Eq, [])
        }
        NavCell {
            title: "Appearance"; value: screen.settings.themeValue
            icon: "paintbrush.fill"; iconBg: "#007AFF"; route: screen.to(Route.Appearance, [])
        }
        NavCell {
            title: "Library Layout"; icon: "books.vertical.fill"; iconBg: "#FF9F0A"
            route: screen.to(Route.LibraryLayout, []); line: false
        }
    }

    SettingsSection {
        header: "On this computer"
        footer: "Export saves your stem playlists, their mixes and your sound settings to a file. Server addresses and sign-ins stay out of it."
        StepperCell {
            title: "Cache Ahead"; icon: "arrow.down.to.line"; iconBg: "#FF9500"
            value: screen.settings.precacheCount; valueText: screen.settings.precacheText; from: 0; to: 50
            onStepped: v => screen.settings.precacheCount = v
        }
        ToggleCell {
            title: "Download on Wi-Fi Only"; icon: "wifi"; iconBg: "#30B0C7"
            checked: screen.settings.wifiOnly
            onToggled: on => screen.settings.wifiOnly = on
        }
        BackupCells { objectName: "backupCells"; line: false }
    }

    SettingsSection {
        NavCell {
            objectName: "aboutRow"
            title: "About"; icon: "info.circle.fill"; iconBg: "#8E8E93"; line: false
            route: screen.to(Route.About, [])
        }
    }

    SettingsSection {
        header: "Troubleshooting"
        footer: "Verbose logging adds playback and network detail. Sign-in tokens are stripped from the log."
        DebugCells { objectName: "debugCells" }
    }

    SettingsSection {
        card: false
        Column {
            width: parent.width
            topPadding: 8
            bottomPadding: 8
            spacing: 8
            StemMark {
                factor: 0.6
                opacity: 0.8
                colors: screen.stemColors
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Quavora " + screen.settings.appVersion
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: screen.pal.label2
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Made for listening in layers."
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: screen.pal.label3
            }
        }
    }
}
