import QtQuick
import QtQuick.Controls
import Quavora.Components

// A row that acts as a button over its whole width; drawn in label3 and inert when disabled.
SettingsRow {
    id: cell
    property string title: ""
    property color color: "transparent"
    property bool centered: false
    signal clicked()
    opacity: 1

    Label {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: cell.centered ? Text.AlignHCenter : Text.AlignLeft
        text: cell.title
        textFormat: Text.PlainText
        font.pixelSize: Typography.body
        color: !cell.enabled ? cell.pal.label3 : (cell.color.a > 0 ? cell.color : cell.pal.accent)
        elide: Text.ElideRight
    }
    TapHandler {
        enabled: cell.enabled
        onTapped: {
            Haptics.light()
            cell.clicked()
        }
    }
}
