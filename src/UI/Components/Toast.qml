import QtQuick
import QtQuick.Controls
import Quavora.Components

// The toast: symbol over text on a rounded card. Takes no input, so taps reach what lies beneath.
Item {
    id: toast
    property var hud
    property bool shown: false
    readonly property var pal: Env.palette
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

    Rectangle {
        id: card
        width: Math.min(240, Math.max(150, column.implicitWidth + 36))
        height: Math.max(150, column.implicitHeight + 36)
        radius: 16
        color: toast.pal.dark ? Qt.rgba(0.17, 0.17, 0.18, 0.92) : Qt.rgba(0.96, 0.96, 0.97, 0.94)
        border.color: toast.pal.separator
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
