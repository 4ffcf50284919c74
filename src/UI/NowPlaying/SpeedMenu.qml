import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.NowPlaying

// The playback speed: the button shows it (inverted when not 1×) and opens the eight speeds, the
// current one checked.
FadeButton {
    id: speedButton
    readonly property real speed: App.player.speed
    readonly property bool normal: speed === 1
    objectName: "speedMenu"
    width: Math.max(40, text.implicitWidth + 4)
    height: 40
    // Made on the first tap: eight checkable items are a cost the first frame need not pay.
    property Menu menu: null
    onTapped: {
        if (!menu)
            menu = menuComponent.createObject(speedButton)
        menu.popup(0, height)
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: speedButton.normal ? "transparent" : Env.palette.label
        Text {
            id: text
            objectName: "speedText"
            anchors.centerIn: parent
            text: NowPlayingRules.speedLabel(speedButton.speed)
            font.family: Typography.digits
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: speedButton.normal ? Env.palette.label2 : Env.palette.bg
        }
    }
    Component {
        id: menuComponent
        PaletteMenu {
            id: popupMenu
            cardWidth: 140
            objectName: "speedPopup"
            title: "Speed"
            ActionGroup { id: speeds; exclusive: true }
            Instantiator {
                model: NowPlayingRules.speeds()
                delegate: MenuItem {
                    id: speedEntry
                    required property real modelData
                    background: MenuInk { control: speedEntry }
                    objectName: "speed-" + modelData
                    text: NowPlayingRules.speedLabel(modelData)
                    checkable: true
                    checked: speedButton.speed === modelData
                    ActionGroup.group: speeds
                    onTriggered: App.player.setSpeed(modelData)
                }
                onObjectAdded: (i, o) => popupMenu.insertItem(i, o)
                onObjectRemoved: (i, o) => popupMenu.removeItem(o)
            }
        }
    }}
