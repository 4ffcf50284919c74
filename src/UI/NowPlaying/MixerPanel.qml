import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quavora.Components
import Quavora.NowPlaying

// The stem mixer of the playing song: the chip strip (or the original-file card), then one fader line
// per stem with a live meter and the mute and solo boxes. Its input is the player's port.
Item {
    id: panel
    property PlayerPort player: App.player
    property bool roomy: false
    property bool spread: false
    readonly property var pal: Env.palette
    readonly property real trailingPad: roomy ? 6 : 24
    readonly property MixerModel mixer: mx

    objectName: "mixerPanel"

    MixerModel {
        id: mx
        player: panel.player
        overlays: Env.overlays
        shown: panel.visible && panel.Window.window !== null
               && panel.Window.window.visibility !== Window.Minimized
        roomy: panel.roomy
        spread: panel.spread
        panelHeight: panel.height
        onEditStemsRequested: {
            const ui = Env.ui
            if (ui)
                ui.showInSettings(ui.route(Route.StemEditor, []))
        }
        onChipSelectionFlipped: Haptics.selection()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        interactive: contentHeight > height

        Column {
            id: column
            x: 24
            width: panel.width - 24 - panel.trailingPad
            height: Math.max(panel.height, implicitHeight)

            // The original file: a card in place of the chips.
            Item {
                visible: mx.original
                width: parent.width
                height: visible ? card.height + 16 : 0
                Rectangle {
                    id: card
                    objectName: "originalCard"
                    y: 8
                    width: parent.width
                    height: cardText.implicitHeight + 28
                    radius: 12
                    color: panel.pal.fill
                    Text {
                        id: cardText
                        x: 14; y: 14
                        width: parent.width - 28
                        text: mx.originalText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: panel.pal.label2
                    }
                }
            }

            // The chip strip runs from edge to edge of the panel.
            Item {
                visible: !mx.original
                width: parent.width
                height: visible ? 48 : 0
                onHeightChanged: if (visible) mx.chipsHeight = height
                // Few chips: all of them made at once.
                Flickable {
                    id: chips
                    objectName: "chips"
                    x: -24
                    y: 8
                    width: panel.width
                    height: 32
                    contentWidth: chipRow.width + 48
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.HorizontalFlick
                    Row {
                        id: chipRow
                        x: 24
                        spacing: 8
                        Repeater {
                            model: mx.chips
                            delegate: PresetChip {
                                required property int index
                                required property string key
                                objectName: "chip_" + key
                                onTapped: mx.tapChip(index)
                                onMenuRequested: (x, y) => {
                                    if (!mx.openChipMenu(index))
                                        return
                                    const at = mapToItem(chipMenu, x, y)
                                    chipMenu.popupAt(at.x, at.y)
                                }
                            }
                        }
                    }
                    // A glide to the strip's next or previous view.
                    NumberAnimation on contentX { id: glide; running: false; duration: 250; easing.type: Easing.OutCubic }
                    function page(step) {
                        glide.to = Math.max(0, Math.min(contentWidth - width, contentX + step * width * 0.8))
                        glide.restart()
                    }
                }
                EdgeHint {
                    objectName: "chipsMoreLeading"
                    strip: chips
                    trailing: false
                    x: chips.x
                    visible: chips.contentX > 1
                }
                EdgeHint {
                    objectName: "chipsMoreTrailing"
                    strip: chips
                    x: chips.x + chips.width - width
                    visible: chips.contentX + chips.width < chips.contentWidth - 1
                }
            }

            Item { width: 1; height: mx.original ? 0 : mx.topGap }

            Repeater {
                model: mx
                delegate: StemFader {
                    width: column.width
                    height: mx.rowHeight
                    mixer: mx
                    roomy: panel.roomy
                }
            }
            Item { width: 1; height: 8 }
        }
    }

    // The chip strip runs on past an edge: the chips fade out there under a chevron, which also moves
    // the strip a view on (a mouse has no swipe).
    component EdgeHint: Item {
        id: hint
        property Flickable strip
        property bool trailing: true
        readonly property color ground: Env.palette.bg
        y: strip ? strip.y : 0
        width: 40
        height: strip ? strip.height : 0
        Rectangle {
            anchors.fill: parent
            rotation: hint.trailing ? 0 : 180
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(hint.ground.r, hint.ground.g, hint.ground.b, 0) }
                GradientStop { position: 0.5; color: hint.ground }
            }
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            x: hint.trailing ? parent.width - width - 2 : 2
            name: hint.trailing ? "chevron.right" : "chevron.left"
            size: 20
            color: Env.palette.label2
        }
        // Takes the press itself, so the chip half under it does not run too.
        MouseArea { anchors.fill: parent; onClicked: hint.strip.page(hint.trailing ? 1 : -1) }
    }

    // A preset chip's long-press menu: the shared context menu, with its entries' symbols.
    ActionsMenu {
        id: chipMenu
        objectName: "chipMenu"
        actions: mx.chipMenu
    }
}
