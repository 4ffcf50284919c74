import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Equaliser
import Quavora.NowPlaying

// The deck's equaliser page: the switch, the profile menu (profiles and presets), "More" (the full
// screen in Settings), the curve, the ten bands and the preamp. Place it in the deck's page area; it
// fills what it is given and reads everything from the equaliser controller.
Item {
    id: panel
    objectName: "deckEqPanel"
    // The panel's view model; the default follows the installed controller.
    property EqScreenModel eq: EqScreenModel { ui: panel.Env.ui }
    readonly property var pal: Env.palette
    readonly property bool on: eq.on

    // Call when the panel comes on show (the deck's page switched to it).
    function appeared() { eq.refreshRoute() }
    Component.onCompleted: appeared()
    onVisibleChanged: if (visible) appeared()

    Item {
        id: header
        x: 24
        y: 8
        width: panel.width - 48
        height: 32
        GreenSwitch {
            id: toggle
            objectName: "deckEqToggle"
            anchors.verticalCenter: parent.verticalCenter
            checked: panel.eq.on
            onToggled: (on) => panel.eq.setOn(on)
        }
        Rectangle {
            id: profileButton
            objectName: "deckProfileMenu"
            visible: panel.eq.hasActive
            anchors.left: toggle.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            height: 32
            readonly property real room: header.width - toggle.width - moreButton.width - 30
            width: Math.min(profileRow.implicitWidth + 24, room)
            radius: height / 2
            color: panel.pal.fill
            Row {
                id: profileRow
                anchors.centerIn: parent
                spacing: 4
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, profileButton.room - 24 - 18)
                    text: panel.eq.activeName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.DemiBold
                    color: panel.pal.label
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.up.chevron.down"
                    size: 14
                    color: panel.pal.label
                }
            }
            TapHandler { onTapped: profileMenu.popup(0, profileButton.height) }
            PaletteMenu {
                id: profileMenu
                objectName: "deckProfileMenuPopup"
                MenuSeparator { contentItem: Label { leftPadding: 8; text: "Profile"; textFormat: Text.PlainText; color: panel.pal.label2; font.pixelSize: 12 } }
                Instantiator {
                    model: panel.eq.profileNames
                    delegate: PlainMenuItem {
                        required property int index
                        required property string modelData
                        label: (index === panel.eq.activeIndex ? "✓ " : "") + modelData
                        onTriggered: panel.eq.pin(index)
                    }
                    onObjectAdded: (i, o) => profileMenu.insertItem(1 + i, o)
                    onObjectRemoved: (i, o) => profileMenu.removeItem(o)
                }
                MenuSeparator { contentItem: Label { leftPadding: 8; text: "Load Preset"; textFormat: Text.PlainText; color: panel.pal.label2; font.pixelSize: 12 } }
                Instantiator {
                    model: panel.eq.presetNames
                    delegate: PlainMenuItem {
                        required property int index
                        required property string modelData
                        objectName: "deckPreset" + index
                        label: modelData
                        onTriggered: panel.eq.loadPreset(index)
                    }
                    onObjectAdded: (i, o) => profileMenu.addItem(o)
                    onObjectRemoved: (i, o) => profileMenu.removeItem(o)
                }
            }
        }
        FadeButton {
            id: moreButton
            objectName: "deckEqMore"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: moreText.implicitWidth + 24
            height: 32
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: panel.pal.fill
                Label {
                    id: moreText
                    anchors.centerIn: parent
                    text: "More"
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.DemiBold
                    color: panel.pal.label2
                }
            }
            onTapped: panel.eq.openScreen()
        }
    }

    Label {
        objectName: "deckEqEmpty"
        visible: !panel.eq.hasActive
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: "No EQ profile yet. Make one in Settings."
        textFormat: Text.PlainText
        font.pixelSize: Typography.subheadline
        color: panel.pal.label2
    }

    Column {
        visible: panel.eq.hasActive
        x: 24
        y: header.y + header.height + 14
        width: panel.width - 48
        height: panel.height - y - 12
        spacing: 14
        ResponseCurve {
            id: curve
            objectName: "deckCurve"
            width: parent.width
            height: 72
            chain: panel.eq.chain
            preampDb: panel.eq.preampDb
            equaliserOn: panel.eq.on
            range: 15
            bandMarkers: true
            labels: false
        }
        BandColumns {
            objectName: "deckBands"
            eq: panel.eq
            width: parent.width
            height: Math.max(0, parent.height - curve.height - preampRow.height - 2 * parent.spacing)
            spacing2: 6
            opacity: panel.eq.on ? 1 : 0.5
        }
        Item {
            id: preampRow
            width: parent.width
            height: 20
            Label {
                text: "Preamp"
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                color: panel.pal.label2
            }
            Label {
                objectName: "deckPreamp"
                anchors.right: parent.right
                text: panel.eq.preampText
                font.family: Typography.digits
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                color: panel.pal.label2
            }
        }
    }
}
