import QtQuick
import QtQuick.Controls
import Quavora.Components

// A one-of-several choice: title, optional subtitle, and a checkmark when chosen. The page decides.
SettingsRow {
    id: cell
    property string title: ""
    property string subtitle: ""
    property bool checked: false
    signal clicked()
    implicitHeight: subtitle !== "" ? 60 : 48

    Column {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: mark.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Label {
            width: parent.width
            text: cell.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: cell.pal.label
            elide: Text.ElideRight
        }
        Label {
            visible: cell.subtitle !== ""
            width: parent.width
            text: cell.subtitle
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: cell.pal.label2
            elide: Text.ElideRight
        }
    }
    Icon {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: cell.checked
        name: "checkmark"
        size: 20
        font.weight: Font.DemiBold
        color: cell.pal.accent
    }
    TapHandler {
        onTapped: {
            Haptics.selection()
            cell.clicked()
        }
    }
}
