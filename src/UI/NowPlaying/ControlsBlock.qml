import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.NowPlaying

// The controls under or beside the now-playing panel: title row, progress and volume bar, transport,
// the optional buttons and, full screen, the queue handle. It keeps no state: the screen passes its
// form and panel and takes the panel requests.
Item {
    id: block
    property bool wide: false
    property bool docked: false
    property bool folded: false
    property bool duo: false
    property int panel: NpPanel.Art
    property bool mixerOn: false
    readonly property var player: App.player
    readonly property var settings: App.settings
    readonly property var pal: Env.palette
    readonly property var m: NowPlayingRules.controls(width, wide, docked, folded, duo, panel === NpPanel.Art)
    readonly property var hidden: settings ? settings.hiddenNowPlaying.split(",") : []
    signal showPanel(int panel)
    signal karaokeTapped()
    signal routeTapped()
    signal actionsRequested()
    objectName: "controlsBlock"
    implicitHeight: column.implicitHeight

    function shows(button) { return hidden.indexOf(button) < 0 }

    Column {
        id: column
        x: block.m.margin
        width: block.width - 2 * block.m.margin

        Item { width: 1; height: titleRow.present ? block.m.titleTop : 0 }
        // Enters and leaves with a fade and a slide from above, on the panel spring.
        Item {
            id: titleRow
            objectName: "titleRow"
            readonly property bool present: block.wide || block.panel === NpPanel.Art
            readonly property real full: titleText.height + 1 + artistText.height
            visible: present || opacity > 0
            width: parent.width
            height: present ? full : 0
            opacity: present ? 1 : 0
            transform: Translate {
                y: titleRow.present ? 0 : -titleRow.full
                Behavior on y { enabled: !block.docked; Spring { response: 0.38; dampingFraction: 0.88; epsilon: 0.25 } }
            }
            Behavior on opacity { enabled: !block.docked; Spring { response: 0.38; dampingFraction: 0.88 } }
            Label {
                id: titleText
                objectName: "title"
                anchors.left: parent.left
                anchors.right: more.left
                anchors.rightMargin: 8
                text: block.player.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Typography.title3
                font.weight: Font.DemiBold
                color: block.pal.label
            }
            Label {
                id: artistText
                objectName: "artist"
                y: titleText.height + 1
                anchors.left: parent.left
                anchors.right: more.left
                anchors.rightMargin: 8
                text: block.player.artist
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Typography.title3
                color: block.pal.label2
                TapHandler {
                    enabled: block.player.artistKey.length > 0
                    onTapped: NowPlayingRules.openArtist(block.Env.ui, block.player.artistKey, block.player.artist)
                }
            }
            EllipsisButton {
                id: more
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                onTapped: block.actionsRequested()
            }
        }

        Item { width: 1; height: block.m.barTop }
        ProgressVolumeBar {
            width: parent.width
            height: implicitHeight
            played: block.settings && block.settings.albumTheme ? block.pal.accent : block.pal.label
            unplayed: block.pal.label3
            centerLabel: block.player.badge
        }

        Item { width: 1; height: block.m.rowTop }
        Item {
            id: transport
            objectName: "transportRow"
            width: parent.width
            height: block.m.rowHeight
            readonly property real gap: (width - 2 * block.m.sideWidth - 2 * block.m.box - block.m.playFrame) / 4
            SideToggle {
                x: 0
                anchors.verticalCenter: parent.verticalCenter
                width: block.m.sideWidth
                symbol: "shuffle"
                on: block.player.shuffle
                onTapped: block.player.toggleShuffle()
            }
            TransportButton {
                x: block.m.sideWidth + transport.gap
                anchors.verticalCenter: parent.verticalCenter
                symbol: "backward.fill"
                size: block.m.symbol
                box: block.m.box
                onTapped: block.player.previous()
            }
            FadeButton {
                id: playButton
                objectName: "playButton"
                x: block.m.sideWidth + block.m.box + 2 * transport.gap
                anchors.verticalCenter: parent.verticalCenter
                width: block.m.playFrame
                height: block.m.playFrame
                readonly property bool waiting: block.player.buffering && block.player.playWhenReady
                onTapped: block.player.playWhenReady ? block.player.pause() : block.player.play()
                BusyIndicator {
                    objectName: "buffering"
                    anchors.centerIn: parent
                    width: block.m.playSymbol + 8
                    height: width
                    running: playButton.waiting
                    visible: playButton.waiting
                    Material.accent: block.pal.label
                }
                FadeIcon {
                    objectName: "playSymbol"
                    anchors.centerIn: parent
                    visible: !playButton.waiting
                    name: block.player.playWhenReady ? "pause.fill" : "play.fill"
                    size: block.m.playSymbol
                    color: block.pal.label
                }
            }
            TransportButton {
                x: block.m.sideWidth + block.m.box + block.m.playFrame + 3 * transport.gap
                anchors.verticalCenter: parent.verticalCenter
                symbol: "forward.fill"
                size: block.m.symbol
                box: block.m.box
                hasHold: true
                onTapped: block.player.next()
                onHeld: block.player.nextAlbum()
            }
            SideToggle {
                x: transport.width - width
                anchors.verticalCenter: parent.verticalCenter
                width: block.m.sideWidth
                symbol: block.player.repeatMode === 2 ? "repeat.1" : "repeat"
                on: block.player.repeatMode !== 0
                onTapped: block.player.cycleRepeat()
            }
        }

        Item {
            id: buttons
            objectName: "buttonRow"
            width: parent.width
            height: 48
            PanelToggle {
                id: mixerToggle
                anchors.verticalCenter: parent.verticalCenter
                visible: block.shows("Mixer")
                symbol: "slider.vertical.3"
                on: block.mixerOn
                onTapped: block.showPanel(NpPanel.Mixer)
            }
            SpeedMenu {
                id: speed
                anchors.verticalCenter: parent.verticalCenter
                x: mixerToggle.visible ? mixerToggle.width + 8 : 0
                visible: block.shows("Speed")
            }
            FadeButton {
                id: route
                objectName: "routeButton"
                anchors.verticalCenter: parent.verticalCenter
                x: speed.visible ? speed.x + speed.width + 8 : speed.x
                width: Math.max(0, (output.visible ? output.x - 8 : karaoke.visible ? karaoke.x - 8 : buttons.width) - x)
                height: 40
                enabled: block.shows("Route")
                visible: enabled
                onTapped: block.routeTapped()
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    width: Math.min(implicitWidth, route.width)
                    Icon {
                        id: routeIcon
                        anchors.verticalCenter: parent.verticalCenter
                        name: block.player.routeSymbol || "hifispeaker"
                        size: 14
                        color: block.pal.label2
                    }
                    Label {
                        objectName: "routeText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, route.width - routeIcon.width - 6)
                        text: block.player.routeText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: block.pal.label2
                    }
                }
            }
            OutputButton {
                id: output
                anchors.verticalCenter: parent.verticalCenter
                x: (karaoke.visible ? karaoke.x - 8 : buttons.width) - width
                visible: block.shows("AirPlay")
                width: 40
                height: 40
                tint: block.pal.label2
                active: block.pal.accent
            }
            PanelToggle {
                id: karaoke
                anchors.verticalCenter: parent.verticalCenter
                x: buttons.width - width
                visible: block.shows("Karaoke")
                symbol: "music.mic"
                on: block.player.karaoke
                onTapped: block.karaokeTapped()
            }
        }

        FadeButton {
            id: handle
            objectName: "queueHandle"
            visible: !block.docked
            width: parent.width
            // At least 24 folded, else 30, and as tall as the chevron and its caption need.
            height: visible ? Math.max(block.folded ? 24 : 30, handleLines.implicitHeight) : 0
            onTapped: block.showPanel(NpPanel.Queue)
            Column {
                id: handleLines
                anchors.centerIn: parent
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: block.panel === NpPanel.Queue ? "chevron.compact.down" : "chevron.compact.up"
                    size: 22
                    color: block.pal.label3
                }
                Label {
                    id: handleText
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: block.panel !== NpPanel.Queue && !block.folded
                    text: "Playing Next"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: block.pal.label3
                }
            }
            // Swipes on the handle: up opens the queue, down closes it.
            DragHandler {
                target: null
                dragThreshold: 20
                onActiveChanged: {
                    if (!active && NowPlayingRules.handleSwipe(translation.x, translation.y, block.panel,
                                                               block.settings.swipeUpQueue))
                        block.showPanel(NpPanel.Queue)
                }
            }
        }
    }
}
