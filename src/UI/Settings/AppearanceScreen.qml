import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "Appearance": theme, accent, album tint, folded art, the a cappella spelling, and the links to the
// tab bar editor and the now-playing buttons. Every control writes its setting at once.
SettingsPage {
    id: screen
    objectName: "appearanceScreen"
    heading: "Appearance"
    readonly property var settings: App.settings
    property AppearanceModel look: AppearanceModel { dark: screen.pal.dark }

    SettingsSection {
        header: "Theme"
        footer: "Black is true black for OLED. No gradients anywhere, by design."
        SettingsRow {
            implicitHeight: 140 + 8 + 20 + 16 + 16
            line: false
            Row {
                anchors.fill: parent
                anchors.topMargin: 16
                anchors.bottomMargin: 16
                Repeater {
                    model: screen.look.themes
                    Item {
                        id: card
                        required property int index
                        required property string name
                        required property bool selected
                        required property color previewBg
                        required property color previewCell
                        required property color previewLabel
                        required property color previewAccent
                        objectName: "theme-" + name
                        width: parent.width / 3
                        height: parent.height
                        Column {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            Rectangle {
                                width: 78
                                height: 140
                                radius: 12
                                color: card.previewBg
                                border.width: card.selected ? 3 : 1
                                border.color: card.selected ? screen.pal.accent : screen.pal.separator
                                Column {
                                    anchors.fill: parent
                                    anchors.margins: 8
                                    spacing: 6
                                    Rectangle { width: 40; height: 6; radius: 3; color: card.previewLabel }
                                    Repeater {
                                        model: 3
                                        Rectangle { width: parent.width; height: 18; radius: 4; color: card.previewCell }
                                    }
                                    Rectangle { width: 24; height: 6; radius: 3; color: card.previewAccent }
                                }
                            }
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: card.name
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.subheadline
                                font.weight: card.selected ? Font.DemiBold : Font.Normal
                                color: screen.pal.label
                            }
                        }
                        TapHandler { onTapped: screen.look.chooseTheme(card.index) }
                    }
                }
            }
        }
    }

    SettingsSection {
        header: "Accent"
        SettingsRow {
            implicitHeight: 32 + 32
            line: false
            Row {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                Repeater {
                    model: screen.look.accents
                    Item {
                        id: dot
                        required property int index
                        required property string name
                        required property bool selected
                        required property color swatch
                        objectName: "accent-" + name
                        width: parent.width / 9
                        height: parent.height
                        Accessible.name: name
                        Rectangle {
                            anchors.centerIn: parent
                            width: 32
                            height: 32
                            radius: 16
                            color: dot.swatch
                            border.width: dot.selected ? 3 : 0
                            border.color: screen.pal.label
                        }
                        TapHandler { onTapped: screen.look.chooseAccent(dot.index) }
                    }
                }
            }
        }
    }

    SettingsSection {
        ToggleCell {
            objectName: "albumTheme"
            title: "Match Album Art"; line: false
            checked: screen.settings ? screen.settings.albumTheme : false
            onToggled: on => screen.settings.albumTheme = on
        }
    }

    SettingsSection {
        header: "Now Playing"
        footer: "Left-Align moves the art to the left edge on a folded two-screen device."
        ToggleCell {
            objectName: "foldedArtLeft"
            title: "Left-Align Art When Folded"; line: false
            checked: screen.settings ? screen.settings.foldedArtLeft : false
            onToggled: on => screen.settings.foldedArtLeft = on
        }
    }

    SettingsSection {
        header: "Mix Names"
        footer: "Shows the A Cappella mix as Acapella in the mixer, on the car display, in the media controls and in widgets."
        ToggleCell {
            objectName: "acapella"
            title: "Spell It “Acapella”"; line: false
            checked: screen.settings ? screen.settings.acapella : false
            onToggled: on => screen.settings.acapella = on
        }
    }

    SettingsSection {
        NavCell { objectName: "tabBarLink"; title: "Tab Bar"; route: screen.to(Route.TabBar, []) }
        NavCell {
            objectName: "nowPlayingLink"
            title: "Now Playing Buttons"; line: false
            route: screen.to(Route.NowPlayingOptions, [])
        }
    }
}
