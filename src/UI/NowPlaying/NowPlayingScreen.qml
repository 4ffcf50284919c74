import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.NowPlaying

// The playing song, full screen (a layer of the shell window, dragged down to dismiss, swiped up for
// the queue) or docked in the second pane (never moves; its panel buttons open the deck's pages). The
// panel beside or above the controls is the artwork, or the mixer, queue or lyrics panel in `panelSlot`.
Item {
    id: screen
    property bool docked: false
    property int panel: NpPanel.Art
    property size artBox: Qt.size(0, 0)
    property real ctlH: 0
    readonly property Ui ui: Env.ui
    readonly property var pal: Env.palette
    readonly property var player: App.player
    readonly property bool folded: traits.folded
    readonly property bool duo: traits.duo
    readonly property var layout: NowPlayingRules.layout(content.width, content.height, docked, duo, folded,
                                                         artBox, ctlH, panel === NpPanel.Art)
    // The paddings do not depend on the size.
    readonly property var pads: NowPlayingRules.layout(0, 0, docked, duo, folded, Qt.size(0, 0), 0, true)
    readonly property alias traits: traits
    readonly property alias drag: drag
    readonly property alias boost: boost
    signal dismissed()
    signal actionsRequested()
    objectName: docked ? "nowPlayingDocked" : "nowPlayingFull"

    // Opens or closes a panel; docked, the mixer is the deck's Stems page.
    function show(p) {
        panel = NowPlayingRules.show(ui, docked, panel, p)
    }
    function karaoke() {
        const lyricsShown = docked ? (ui && ui.hasDeckTab && ui.deck && ui.deckPage === DeckPage.Lyrics)
                                   : panel === NpPanel.Lyrics
        const step = NowPlayingRules.karaokeStep(player.karaoke, lyricsShown)
        if (step.toggle)
            player.setKaraoke(step.karaoke)
        if (docked) {
            if (ui)
                ui.showDeckPage(step.deckPage)
        } else {
            panel = step.panel
        }
    }
    function route() { NowPlayingRules.route(ui, docked) }
    function dismiss() {
        dismissed()
        if (ui && !docked)
            ui.nowPlayingOpen = false
    }
    function dragEnded(outcome) {
        if (outcome === ScreenDrag.Dismiss)
            dismiss()
        else if (outcome === ScreenDrag.OpenQueue)
            panel = NpPanel.Queue
    }

    Component.onCompleted: {
        if (!docked && player.karaoke)
            panel = NpPanel.Lyrics
    }

    // The ellipsis buttons: the playing song's actions as a sheet with no title.
    onActionsRequested: menus.showCurrent()
    Menus { id: menus; ui: screen.ui }
    DisplayTraits { id: traits }
    FrameBoost { id: boost }
    // No refresh-rate request exists here: a frame per vsync while the screen follows a finger.
    FrameAnimation { running: boost.running }
    ScreenDrag {
        id: drag
        docked: screen.docked
        folded: screen.folded
        panel: screen.panel
        screenH: content.height
        swipeUpQueue: App.settings ? App.settings.swipeUpQueue : true
        boost: boost
    }

    // The whole screen's drag, while the artwork shows (the panels keep their own drags).
    DragHandler {
        id: screenDrag
        objectName: "screenDrag"
        target: null
        enabled: screen.panel === NpPanel.Art
        dragThreshold: drag.minimumDistance
        readonly property point start: screen.mapFromItem(null, centroid.scenePressPosition)
        // Started on the grabber, it is the grabber's drag.
        property bool header: false
        onActiveChanged: {
            if (active) {
                const g = grabber.mapToItem(screen, 0, 0, grabber.width, grabber.height)
                header = !screen.docked && start.x >= g.x && start.x <= g.x + g.width && start.y >= g.y && start.y <= g.y + g.height
                drag.artFrame = art.item ? art.item.cover.mapToItem(screen, 0, 0, art.item.cover.width, art.item.cover.height)
                                         : Qt.rect(0, 0, 0, 0)
                return
            }
            screen.dragEnded(drag.end(start, translation.x, translation.y, centroid.velocity.y, header))
        }
        onTranslationChanged: if (active) drag.change(start, translation.x, translation.y, header)
    }

    Item {
        id: moving
        objectName: "moving"
        anchors.fill: parent
        transform: Translate {
            y: drag.y
            Behavior on y {
                enabled: !drag.dragging
                SpringAnimation { spring: 5; damping: 0.45; epsilon: 0.5 }
            }
        }

        Rectangle {
            anchors.fill: parent
            color: screen.pal.bg
        }

        Item {
            id: content
            objectName: "npContent"
            anchors.fill: parent
            anchors.topMargin: screen.pads.topPad
            anchors.bottomMargin: screen.pads.bottomPad

            Label {
                objectName: "nothingPlaying"
                anchors.centerIn: parent
                visible: !screen.player.hasCurrent
                text: "Nothing Playing"
                textFormat: Text.PlainText
                font.pixelSize: Typography.title3
                font.weight: Font.DemiBold
                color: screen.pal.label2
            }

            Item {
                id: panelArea
                objectName: "panelArea"
                visible: screen.player.hasCurrent
                readonly property real tallWidth: screen.panel === NpPanel.Art ? content.width
                                                                               : Math.min(content.width, screen.layout.controlsMax)
                width: screen.layout.wide ? content.width - screen.layout.column : tallWidth
                height: screen.layout.wide
                        ? (screen.layout.panelMaxHeight > 0 ? Math.min(screen.layout.panelMaxHeight, content.height) : content.height)
                        : Math.max(0, content.height - controls.height)
                x: screen.layout.wide ? 0 : (content.width - width) / 2
                y: screen.layout.wide ? (content.height - height) / 2 : 0
                // Measured after the layout settles: the docked controls follow the art's width, and the
                // art's height follows the controls.
                onWidthChanged: Qt.callLater(measure)
                onHeightChanged: Qt.callLater(measure)
                function measure() {
                    if (screen && screen.docked && !screen.layout.wide && screen.panel === NpPanel.Art
                            && (screen.artBox.width !== width || screen.artBox.height !== height))
                        screen.artBox = Qt.size(width, height)
                }

                // The artwork and the panels trade places with a fade and a scale from 96 %, on the
                // panel spring; the one leaving stays until it has faded.
                Loader {
                    id: art
                    objectName: "artSlot"
                    anchors.fill: parent
                    readonly property bool shown: screen.panel === NpPanel.Art
                    active: shown || opacity > 0
                    opacity: shown ? 1 : 0
                    scale: shown ? 1 : 0.96
                    Behavior on opacity { enabled: !screen.docked; Spring { response: 0.38; dampingFraction: 0.88 } }
                    Behavior on scale { enabled: !screen.docked; Spring { response: 0.38; dampingFraction: 0.88 } }
                    sourceComponent: ArtPanel {
                        thumb: screen.player.currentThumb
                        playing: screen.player.playWhenReady
                        inset: screen.layout.wide ? 12 : (screen.docked ? 18 : (screen.folded ? 12 : 28))
                        leading: screen.folded && !screen.docked && !(screen.ui && screen.ui.split)
                                 && App.settings && App.settings.foldedArtLeft
                        edge: screen.docked ? 20 : 28
                    }
                }
                Column {
                    id: panels
                    objectName: "panels"
                    anchors.fill: parent
                    readonly property bool shown: screen.panel !== NpPanel.Art
                    visible: shown || opacity > 0
                    opacity: shown ? 1 : 0
                    scale: shown ? 1 : 0.96
                    Behavior on opacity { enabled: !screen.docked; Spring { response: 0.38; dampingFraction: 0.88 } }
                    Behavior on scale { enabled: !screen.docked; Spring { response: 0.38; dampingFraction: 0.88 } }
                    MiniHeader {
                        id: mini
                        visible: !screen.layout.wide
                        width: parent.width
                        height: visible ? implicitHeight : 0
                        title: screen.player.title
                        artist: screen.player.artist
                        thumb: screen.player.currentThumb
                        menu: !screen.folded
                        compact: screen.folded
                        onActions: screen.actionsRequested()
                        // The header drags the screen while a panel is open.
                        DragHandler {
                            target: null
                            dragThreshold: drag.minimumDistance
                            readonly property point start: screen.mapFromItem(null, centroid.scenePressPosition)
                            onTranslationChanged: if (active) drag.change(start, translation.x, translation.y, true)
                            onActiveChanged: if (!active) screen.dragEnded(drag.end(start, translation.x, translation.y,
                                                                                      centroid.velocity.y, true))
                        }
                    }
                    // Each panel loads by address on its first showing, and stays while it fades out.
                    Loader {
                        id: panelSlot
                        objectName: "panelSlot"
                        width: parent.width
                        height: parent.height - mini.height
                        // The panel shown, or the one fading out.
                        property int last: NpPanel.Art
                        readonly property int want: screen.panel !== NpPanel.Art ? screen.panel : (panels.visible ? last : NpPanel.Art)
                        onWantChanged: {
                            // From one panel straight to another: the new one comes in as from the artwork.
                            if (last !== NpPanel.Art && want !== NpPanel.Art && panels.opacity === 1 && !screen.docked)
                                enter.restart()
                            last = want
                        }
                        active: want !== NpPanel.Art
                        source: ["", "MixerPanel.qml", "QueuePanel.qml",
                                 "LyricsPanel.qml"][want]
                        ParallelAnimation {
                            id: enter
                            Spring { objectName: "panelEnter"; target: panelSlot; property: "opacity"; from: 0; to: 1 }
                            Spring { target: panelSlot; property: "scale"; from: 0.96; to: 1 }
                        }
                        onLoaded: {
                            if (want === NpPanel.Queue) {
                                item.title = true
                                item.closeRequested.connect(() => { screen.panel = NpPanel.Art })
                            }
                        }
                    }
                }
            }

            ControlsBlock {
                id: controls
                visible: screen.player.hasCurrent
                wide: screen.layout.wide
                docked: screen.docked
                folded: screen.folded
                duo: screen.duo
                panel: screen.panel
                mixerOn: NowPlayingRules.mixerOn(screen.docked, screen.panel, screen.ui !== null && screen.ui.hasDeckTab,
                                                 screen.ui !== null && screen.ui.deck,
                                                 screen.ui !== null ? screen.ui.deckPage : -1)
                width: screen.layout.wide ? screen.layout.column : Math.min(content.width, screen.layout.controlsMax)
                height: implicitHeight
                x: screen.layout.wide ? content.width - width : (content.width - width) / 2
                y: screen.layout.wide ? Math.max(0, (content.height - height) / 2) : content.height - height
                onImplicitHeightChanged: Qt.callLater(() => { if (screen && screen.layout.wide) screen.ctlH = implicitHeight })
                onShowPanel: p => screen.show(p)
                onKaraokeTapped: screen.karaoke()
                onRouteTapped: screen.route()
                onActionsRequested: screen.actionsRequested()
            }
        }

        // The grabber: a tap dismisses, a drag pulls the screen down from anywhere.
        Item {
            id: grabber
            objectName: "grabber"
            visible: !screen.docked
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0
            width: 120
            height: 20
            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 5
                radius: 2.5
                color: screen.pal.label3
            }
            ControlTap { onTapped: screen.dismiss() }
            // While the artwork shows, the screen's own drag serves the grabber too.
            DragHandler {
                objectName: "grabberDrag"
                enabled: screen.panel !== NpPanel.Art
                target: null
                dragThreshold: drag.minimumDistance
                readonly property point start: screen.mapFromItem(null, centroid.scenePressPosition)
                onTranslationChanged: if (active) drag.change(start, translation.x, translation.y, true)
                onActiveChanged: if (!active) screen.dragEnded(drag.end(start, translation.x, translation.y,
                                                                          centroid.velocity.y, true))
            }
        }
    }
}
