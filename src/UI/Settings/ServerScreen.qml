import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// One Plex or Jellyfin server: name, address and test, sign-in, removal.
SettingsPage {
    id: screen
    objectName: "serverScreen"
    heading: editor.title
    property ServerEditorModel editor: ServerEditorModel {
        serverId: screen.route !== undefined && screen.route.texts.length > 0 ? screen.route.texts[0] : "new-plex"
    }
    Component.onDestruction: editor.close()
    Connections {
        target: screen.editor
        // A check that ends after the page has left the window has nowhere to show its note.
        function onHud(text, icon) { if (screen.Env.overlays) screen.Env.overlays.toast(text, icon) }
    }

    SettingsSection {
        header: screen.editor.kindName + " Server"
        footer: screen.editor.addressFooter
        FieldCell {
            objectName: "name"
            label: "Name"; text: screen.editor.name; placeholder: screen.editor.kindName
            onEdited: t => screen.editor.name = t
        }
        FieldCell {
            objectName: "address"
            label: "Address"; text: screen.editor.url; placeholder: screen.editor.urlPlaceholder
            onEdited: t => screen.editor.url = t
        }
        ActionCell {
            objectName: "test"
            title: screen.editor.testing ? "Testing\u2026" : "Test Connection"; line: false
            onClicked: screen.editor.test()
        }
    }

    SettingsSection {
        visible: screen.editor.signedIn
        ActionCell {
            objectName: "remove"
            title: "Remove Server"; color: screen.pal.red; centered: true; line: false
            onClicked: screen.editor.confirmRemove(screen.Env.overlays, screen.ui)
        }
    }

    // Plex: a link code, or a pasted token.
    SettingsSection {
        visible: !screen.editor.signedIn && !screen.editor.jellyfin
        header: "Sign In"
        footer: screen.editor.codeFooter
        ActionCell {
            objectName: "newCode"
            title: screen.editor.codeTitle
            line: screen.editor.hasCode
            onClicked: screen.editor.newPin()
        }
        SettingsRow {
            visible: screen.editor.hasCode
            height: visible ? code.implicitHeight + 36 : 0
            line: false
            Column {
                id: code
                anchors.centerIn: parent
                spacing: 0
                TextEdit {
                    objectName: "code"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: screen.editor.pinCode
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    font.pixelSize: 44
                    font.bold: true
                    font.letterSpacing: 8
                    color: screen.pal.label
                }
                Item { width: 1; height: 10 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    BusyIndicator { width: 20; height: 20; running: screen.editor.hasCode; anchors.verticalCenter: parent.verticalCenter }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Waiting for " + screen.editor.linkPage + "\u2026"
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.subheadline
                        color: screen.pal.label2
                    }
                }
                Item { width: 1; height: 14 }
                Rectangle {
                    objectName: "openLink"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: open.implicitWidth + 36
                    height: open.implicitHeight + 18
                    radius: height / 2
                    color: screen.pal.accent
                    Label {
                        id: open
                        anchors.centerIn: parent
                        text: "Open " + screen.editor.linkPage
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    TapHandler { onTapped: screen.editor.openLink() }
                }
            }
        }
    }
    SettingsSection {
        visible: !screen.editor.signedIn && !screen.editor.jellyfin
        header: "Or Paste an X-Plex-Token"
        FieldCell {
            objectName: "token"
            label: "Token"; text: screen.editor.manual; placeholder: "Required"; secret: true
            onEdited: t => screen.editor.manual = t
        }
        ActionCell {
            objectName: "useToken"
            title: "Use Token"; enabled: screen.editor.canUseManual; line: false
            onClicked: screen.editor.usePlexToken()
        }
    }

    // Jellyfin: a user name and password, or an API key.
    SettingsSection {
        visible: !screen.editor.signedIn && screen.editor.jellyfin
        header: "Sign In"
        footer: screen.editor.signError
        FieldCell {
            objectName: "user"
            label: "Username"; text: screen.editor.user; placeholder: "Required"
            onEdited: t => screen.editor.user = t
        }
        FieldCell {
            objectName: "password"
            label: "Password"; text: screen.editor.password; placeholder: "Optional"; secret: true
            onEdited: t => screen.editor.password = t
        }
        ActionCell {
            objectName: "signIn"
            title: "Sign In"; enabled: screen.editor.canSignIn; line: false
            onClicked: screen.editor.signInByName()
        }
    }
    SettingsSection {
        visible: !screen.editor.signedIn && screen.editor.jellyfin
        header: "Or Use an API Key"
        footer: "Dashboard \u2192 API Keys on the Jellyfin server. It signs in as the first admin user."
        FieldCell {
            objectName: "apiKey"
            label: "API Key"; text: screen.editor.manual; placeholder: "Required"; secret: true
            onEdited: t => screen.editor.manual = t
        }
        ActionCell {
            objectName: "useKey"
            title: "Use API Key"; enabled: screen.editor.canUseManual; line: false
            onClicked: screen.editor.signInByKey()
        }
    }
}
