import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Settings

// "Stem Server": the switch, the address and token, connecting, and the server's state.
SettingsPage {
    id: screen
    objectName: "stemServerScreen"
    heading: "Stem Server"
    property StemServerModel stem: StemServerModel {}
    Connections {
        target: screen.stem
        // A check that ends after the page has left the window has nowhere to show its note.
        function onHud(text, icon) { if (screen.Env.overlays) screen.Env.overlays.toast(text, icon) }
    }

    SettingsSection {
        ToggleCell {
            objectName: "useStemServer"
            title: "Use Stem Server"; line: false
            checked: screen.stem.on
            onToggled: on => screen.stem.on = on
        }
    }

    SettingsSection {
        visible: screen.stem.on
        header: "velquist"
        footer: "velquist shares the Stems folder that tarnhold fills (port 8765). The app checks it for new stems every minute.\n\nFor stems to work, every Plex or Jellyfin music library here has to match a stem library one-to-one: the same folders with the same files, as your stem server sees them. Stems are found by each song's file path, so a library with no matching stem folder plays without stems, and songs that are only on one side don't get stems at all."
        FieldCell {
            objectName: "address"
            label: "Address"; text: screen.stem.url; placeholder: screen.stem.urlPlaceholder
            onEdited: t => screen.stem.url = t
        }
        FieldCell {
            objectName: "token"
            label: "Token"; text: screen.stem.token; placeholder: "Optional"; secret: true
            onEdited: t => screen.stem.token = t
        }
        ActionCell {
            objectName: "connect"
            title: screen.stem.busy ? "Connecting\u2026" : "Save & Connect"; line: false
            onClicked: screen.stem.connectServer()
        }
    }

    SettingsSection {
        visible: screen.stem.on
        header: "Status"
        ValueCell { title: "Connection"; value: screen.stem.connection }
        ValueCell { title: "Songs with Stems"; value: screen.stem.songs }
        ValueCell { title: "tarnhold"; value: screen.stem.daemon }
        ValueCell { title: "Opus Transcoding"; value: screen.stem.opus; line: screen.stem.offline }
        SettingsRow {
            visible: screen.stem.offline
            height: visible ? errorText.implicitHeight + 20 : 0
            line: false
            Column {
                id: errorText
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Label { text: "Error"; font.pixelSize: Typography.body; color: screen.pal.label }
                Label {
                    objectName: "error"
                    width: parent.width
                    text: screen.stem.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: screen.pal.label2
                }
            }
        }
    }
}
