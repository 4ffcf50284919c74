import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "Plex Account": browser sign-in, the server list's entry, and the libraries of every signed-in server.
SettingsPage {
    id: screen
    objectName: "serversScreen"
    heading: "Plex Account"
    property ServersModel servers: ServersModel {}
    Component.onCompleted: servers.load()
    Component.onDestruction: servers.close()

    SettingsSection {
        header: "Plex Account"
        footer: "Sign in at " + screen.servers.accountHost + " to add every server on your account and all of their music libraries at once."
        SettingsRow {
            visible: screen.servers.busy
            height: visible ? implicitHeight : 0
            line: false
            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                BusyIndicator { width: 24; height: 24; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    objectName: "busyStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.servers.hasStatus ? screen.servers.status : "Working\u2026"
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.body
                    color: screen.pal.label2
                }
            }
        }
        ActionCell {
            objectName: "signIn"
            visible: !screen.servers.busy
            height: visible ? implicitHeight : 0
            title: "Sign in with Plex"
            line: screen.servers.accountSignedIn || screen.servers.hasStatus
            onClicked: screen.servers.signIn()
        }
        ActionCell {
            visible: !screen.servers.busy && screen.servers.accountSignedIn
            height: visible ? implicitHeight : 0
            title: "Refresh Servers"
            line: screen.servers.hasStatus
            onClicked: screen.servers.refresh()
        }
        SettingsRow {
            visible: !screen.servers.busy && screen.servers.hasStatus
            height: visible ? Math.max(44, status.implicitHeight + 20) : 0
            line: false
            Label {
                id: status
                objectName: "status"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 16
                anchors.verticalCenter: parent.verticalCenter
                text: screen.servers.status
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: screen.pal.label2
            }
        }
    }

    SettingsSection {
        footer: "Every server's picked libraries are pooled into one library. Playlists stay on the server they were made on."
        NavCell {
            title: "Music Servers"; value: screen.servers.serverCount; line: false
            icon: "server.rack"; iconBg: "#E5A00D"; route: screen.to(Route.ServerList, [])
        }
    }

    // One section per signed-in server: its rows share the server id, the first row of each carries
    // the header.
    Column {
        width: parent ? parent.width : 0
        Repeater {
            model: screen.servers
            delegate: Column {
                id: entry
                required property int index
                required property string serverId
                required property string header
                required property color tint
                required property int shape
                required property string key
                required property string title
                required property bool on
                required property bool opens
                width: parent ? parent.width : 0
                topPadding: opens && index > 0 ? 22 : 0
                Header { visible: entry.opens; x: 16; width: entry.width - 32; text: entry.header }
                Rectangle {
                    x: 16
                    width: entry.width - 32
                    height: 48
                    color: screen.pal.cell
                    radius: 0
                    BusyIndicator {
                        visible: entry.shape === 0
                        running: visible
                        anchors.centerIn: parent
                        width: 28; height: 28
                    }
                    Label {
                        visible: entry.shape === 1
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: "No music libraries"
                        font.pixelSize: Typography.body
                        color: screen.pal.label2
                    }
                    ToggleCell {
                        visible: entry.shape === 2
                        objectName: "library-" + entry.key
                        title: entry.title
                        icon: "music.note.house"
                        iconBg: entry.tint
                        checked: entry.on
                        onToggled: on => screen.servers.set(entry.serverId, entry.key, on)
                    }
                }
            }
        }
    }
}
