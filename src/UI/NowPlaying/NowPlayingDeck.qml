import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.NowPlaying

// The deck of the split layout: a row of page tabs (Stems, Lyrics, Playing Next, EQ) and the page
// `ui.deckPage` names below it. Each page loads by address when it is first shown; a page change
// fades. With nothing current only "Nothing Playing" shows.
Item {
    id: deck
    property PlayerPort player: App.player
    readonly property Ui ui: Env.ui
    readonly property var pal: Env.palette
    readonly property int page: ui ? ui.deckPage : DeckPage.Stems
    readonly property var titles: ["Stems", "Lyrics", "Playing Next", "EQ"]
    readonly property var widths: [m0.advanceWidth, m1.advanceWidth, m2.advanceWidth, m3.advanceWidth]
    readonly property real spacing: NowPlayingRules.deckTabSpacing(widths, width - 48 - 18)
    readonly property bool scrolls: spacing === 18
    objectName: "nowPlayingDeck"

    Rectangle {
        anchors.fill: parent
        color: deck.pal.bg
    }

    Label {
        objectName: "deckNothing"
        anchors.centerIn: parent
        visible: !deck.player.hasCurrent
        text: "Nothing Playing"
        font.pixelSize: Typography.title3
        font.weight: Font.DemiBold
        color: deck.pal.label2
    }

    TextMetrics { id: m0; font: tabFont.font; text: deck.titles[0] }
    TextMetrics { id: m1; font: tabFont.font; text: deck.titles[1] }
    TextMetrics { id: m2; font: tabFont.font; text: deck.titles[2] }
    TextMetrics { id: m3; font: tabFont.font; text: deck.titles[3] }
    Label { id: tabFont; visible: false; font.pixelSize: Typography.body; font.weight: Font.DemiBold }

    Item {
        anchors.fill: parent
        anchors.topMargin: 8
        visible: deck.player.hasCurrent

        Flickable {
            id: header
            objectName: "deckTabs"
            x: 24
            width: parent.width - 48
            height: 36
            contentWidth: tabs.width
            contentHeight: height
            interactive: deck.scrolls
            boundsBehavior: Flickable.StopAtBounds
            clip: deck.scrolls
            Row {
                id: tabs
                height: parent.height
                spacing: deck.spacing
                Repeater {
                    model: 4
                    Item {
                        id: tab
                        required property int index
                        readonly property bool selected: deck.page === index
                        objectName: "deckTab" + index
                        width: deck.widths[index]
                        height: 36
                        Accessible.role: Accessible.PageTab
                        Accessible.name: deck.titles[index]
                        Accessible.selected: selected
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: deck.titles[tab.index]
                            font: tabFont.font
                            color: tab.selected ? deck.pal.label : deck.pal.label3
                            Behavior on color { ColorAnimation { duration: 250 } }
                        }
                        TapHandler {
                            onTapped: if (deck.ui && !tab.selected) deck.ui.showDeckPage(tab.index)
                        }
                    }
                }
            }
        }

        Loader {
            id: content
            objectName: "deckContent"
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            active: deck.player.hasCurrent
            readonly property bool eqBuilt: NowPlayingRules.bundled("DeckEqPanel.qml")
            function load() {
                opacity = 0
                switch (deck.page) {
                case DeckPage.Stems: setSource("MixerPanel.qml", { roomy: true, spread: false }); break
                case DeckPage.Lyrics: setSource("LyricsPanel.qml", {}); break
                case DeckPage.Queue: setSource("QueuePanel.qml", { title: false }); break
                default:
                    if (eqBuilt)
                        setSource("DeckEqPanel.qml", {})
                    else
                        sourceComponent = eqWaiting
                }
                fade.restart()
            }
            Component.onCompleted: load()
            Connections {
                target: deck
                function onPageChanged() { content.load() }
            }
            NumberAnimation { id: fade; target: content; property: "opacity"; to: 1; duration: 250; easing.type: Easing.OutQuad }
        }
    }

    Component {
        id: eqWaiting
        Item {
            objectName: "deckEqWaiting"
            Label {
                anchors.centerIn: parent
                text: "EQ"
                color: deck.pal.label3
                font.pixelSize: Typography.subheadline
            }
        }
    }
}
