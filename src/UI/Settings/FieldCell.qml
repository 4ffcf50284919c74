import QtQuick
import QtQuick.Controls
import Quavora.Components

// A labelled text field: the label in a 96-wide column, the text trailing, a mask when secret.
SettingsRow {
    id: cell
    property string label: ""
    property string text: ""
    property string placeholder: ""
    property bool secret: false
    signal edited(string text)

    Label {
        id: name
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 96
        text: cell.label
        textFormat: Text.PlainText
        font.pixelSize: Typography.body
        color: cell.pal.label
    }
    TextInput {
        id: input
        objectName: "field"
        anchors.left: name.right
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignRight
        font.pixelSize: Typography.body
        color: cell.pal.label2
        selectionColor: cell.pal.accent
        clip: true
        echoMode: cell.secret ? TextInput.Password : TextInput.Normal
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | (cell.secret ? Qt.ImhSensitiveData : Qt.ImhUrlCharactersOnly)
        text: cell.text
        onTextEdited: cell.edited(text)
        Label {
            anchors.fill: parent
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            visible: input.text === ""
            text: cell.placeholder
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            color: cell.pal.label3 // the hint; `placeholder` is the artwork tile's fill
            elide: Text.ElideLeft
        }
    }
}
