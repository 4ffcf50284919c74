import QtQuick
import QtQuick.Controls
import Quavora.Components

// The toast: symbol over text on a rounded card of material (what lies beneath, blurred, under a thin
// wash). Takes no input, so taps reach what lies beneath.
Item {
    id: toast
    property var hud
    property bool shown: false
    // What lies beneath the toast, for the blur; none draws the wash alone.
    property Item backdrop: null
    readonly property var pal: Env.palette
    // The software renderer draws no effects: there the wash is thicker instead. (The renderer is
    // unknown until the window's scene graph starts.)
    readonly property bool blurs: backdrop !== null && GraphicsInfo.api !== GraphicsInfo.Unknown
                                  && GraphicsInfo.api !== GraphicsInfo.Software
    objectName: "toast"
    enabled: false
    width: card.width
    height: card.height
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.9
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: toast.shown ? 150 : 250; easing.type: toast.shown ? Easing.OutQuad : Easing.InQuad } }
    Behavior on scale { NumberAnimation { duration: toast.shown ? 150 : 250; easing.type: toast.shown ? Easing.OutQuad : Easing.InQuad } }

    // Keeps the last toast's content while it fades out.
    property string text: ""
    property string icon: ""
    onHudChanged: if (hud && hud.active) { text = hud.text; icon = hud.icon }

    Item {
        id: card
        width: Math.min(240, Math.max(150, column.implicitWidth + 36))
        height: Math.max(150, column.implicitHeight + 36)
        // By address, only while a toast shows: the effects module loads with the first toast.
        Loader {
            anchors.fill: parent
            active: toast.blurs && toast.visible
            source: "ToastBlur.qml"
            onLoaded: {
                item.backdrop = Qt.binding(() => toast.backdrop)
                // The toast lies on the window's overlay, which spans the window.
                item.origin = Qt.binding(() => Qt.point(toast.x, toast.y))
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: toast.pal.dark ? Qt.rgba(0.11, 0.11, 0.12, toast.blurs ? 0.55 : 0.9)
                                  : Qt.rgba(0.98, 0.98, 0.98, toast.blurs ? 0.6 : 0.92)
        }
        Column {
            id: column
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 204)
            spacing: 10
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: toast.icon !== "" ? toast.icon : "info.circle"
                size: 40
                color: toast.pal.label
            }
            Label {
                objectName: "toastText"
                width: Math.min(implicitWidth, 204)
                anchors.horizontalCenter: parent.horizontalCenter
                text: toast.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Typography.subheadline
                font.weight: Font.DemiBold
                color: toast.pal.label
            }
        }
    }
}
