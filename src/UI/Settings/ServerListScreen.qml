import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "Music Servers": every stored server with its state, and the ways to add one by hand.
SettingsPage {
    id: screen
    objectName: "serverListScreen"
    heading: "Music Servers"
    property ServerListModel list: ServerListModel {}

    SettingsSection {
        header: "Servers"
        footer: "Every server's picked libraries are pooled into one library. Playlists stay on the server they were made on."
        SettingsRow {
            visible: screen.list.count === 0
            height: visible ? implicitHeight : 0
            line: false
            Label {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "No servers yet"
                font.pixelSize: Typography.body
                color: screen.pal.label2
            }
        }
        Repeater {
            model: screen.list
            delegate: NavCell {
                required property int index
                required property var model
                objectName: "server" + index
                title: model.title
                value: model.value
                icon: "server.rack"
                iconBg: model.tint
                line: index < screen.list.count - 1
                route: screen.to(Route.Server, [model.serverId])
            }
        }
    }

    SettingsSection {
        header: "Add"
        footer: "For stems to work, every Plex or Jellyfin music library here has to match a stem library one-to-one: the same folders with the same files, as your stem server sees them. Stems are found by each song's file path, so a library with no matching stem folder plays without stems, and songs that are only on one side don't get stems at all."
        NavCell {
            objectName: "addPlex"
            title: "Add Plex Server"; icon: "plus"; iconBg: "#E5A00D"
            route: screen.to(Route.Server, ["new-plex"])
        }
        NavCell {
            objectName: "addJellyfin"
            title: "Add Jellyfin Server"; icon: "plus"; iconBg: "#AA5CC3"; line: false
            route: screen.to(Route.Server, ["new-jellyfin"])
        }
    }
}
