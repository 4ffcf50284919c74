import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "About": the name, version and line of the app, a card per maintainer with their site and tip rows,
// and the note that the app is free.
SettingsPage {
    id: screen
    objectName: "aboutScreen"
    heading: "About"
    property AboutModel about: AboutModel {}
    property SettingsRootModel root: SettingsRootModel {}
    readonly property var stemColors: [root.stemColor("vocals"), root.stemColor("drums"),
                                       root.stemColor("bass"), root.stemColor("other")]

    SettingsSection {
        card: false
        Column {
            width: parent.width
            topPadding: 12
            bottomPadding: 12
            spacing: 10
            StemMark {
                factor: 1.5
                colors: screen.stemColors
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Wordmark {
                objectName: "wordmark"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Quavora"
                pixelSize: 34
                color: screen.pal.label
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Version " + screen.about.version
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.family: Typography.digits
                color: screen.pal.label3
            }
            Label {
                width: parent.width - 32
                x: 16
                topPadding: 4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Your Plex and Jellyfin music, split into stems you can mix."
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                color: screen.pal.label2
            }
        }
    }

    Repeater {
        model: screen.about
        SettingsSection {
            id: person
            required property string name
            required property string role
            required property string initials
            required property color ring
            required property string siteTitle
            required property string siteIcon
            required property string siteValue
            required property url siteUrl
            required property bool hasSite
            required property bool hasTip
            required property url tipUrl
            required property string tipTitle
            required property string tipIcon
            required property string tipNote
            required property color tipTile
            objectName: "maintainer-" + name

            SettingsRow {
                implicitHeight: 66 + 16
                Accessible.name: person.name + ", " + person.role
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 16
                    Item {
                        width: 66
                        height: 66
                        Rectangle {
                            anchors.fill: parent
                            radius: 33
                            color: "transparent"
                            border.width: 2.5
                            border.color: person.ring
                        }
                        // A generated picture: the initials on the ring's colour.
                        Rectangle {
                            anchors.centerIn: parent
                            width: 60
                            height: 60
                            radius: 30
                            color: Qt.darker(person.ring, 1.6)
                            Label {
                                anchors.centerIn: parent
                                text: person.initials
                                textFormat: Text.PlainText
                                font.pixelSize: 24
                                font.weight: Font.Bold
                                color: "white"
                            }
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        Label {
                            text: person.name
                            textFormat: Text.PlainText
                            font.pixelSize: 20
                            font.weight: Font.Bold
                            color: screen.pal.label
                        }
                        Label {
                            text: person.role
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.subheadline
                            color: screen.pal.label2
                        }
                    }
                }
            }
            ValueCell {
                objectName: "siteRow"
                visible: person.hasSite
                title: person.siteTitle; value: person.siteValue
                icon: person.siteIcon; iconBg: "#007AFF"
                TapHandler { onTapped: screen.about.open(person.siteUrl) }
            }
            // A link to the tip page; without one, a grey row that says it is coming and does nothing.
            ValueCell {
                objectName: "tipRow"
                title: person.tipTitle; value: person.tipNote
                icon: person.tipIcon; iconBg: person.tipTile
                muted: !person.hasTip
                line: false
                Accessible.role: person.hasTip ? Accessible.Link : Accessible.StaticText
                Accessible.name: person.tipNote !== "" ? person.tipTitle + ", " + person.tipNote : person.tipTitle
                TapHandler {
                    enabled: person.hasTip
                    onTapped: screen.about.open(person.tipUrl)
                }
            }
        }
    }

    SettingsSection {
        card: false
        Label {
            width: parent.width - 32
            x: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Quavora is free. A tip goes straight to the person you pick."
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: screen.pal.label2
        }
    }
}
