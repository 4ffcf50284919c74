import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "Storage": what downloads and the streaming cache take on this machine, the streaming cache's
// limit, and emptying it (downloads stay).
SettingsPage {
    id: screen
    objectName: "storageScreen"
    heading: "Storage"
    property StorageModel storage: StorageModel { overlays: screen.ui ? screen.ui.overlays : null }

    SettingsSection {
        header: "On This Computer"
        ValueCell {
            objectName: "downloadsRow"
            title: "Downloads"; value: screen.storage.downloads
            chevron: true
            TapHandler { onTapped: if (screen.ui) screen.ui.openDownloads() }
        }
        ValueCell {
            objectName: "streamingRow"
            title: "Streaming Cache"; value: screen.storage.streaming
            line: false
        }
    }

    SettingsSection {
        header: "Streaming Cache Limit"
        footer: "Streamed songs stay for replay and offline use, oldest first out. Downloads don't count."
        SettingsRow {
            implicitHeight: 52
            line: false
            Segmented {
                objectName: "limitPicker"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 16
                anchors.verticalCenter: parent.verticalCenter
                options: screen.storage.limitTexts
                // Six choices on a phone: "100 GB" must fit its segment.
                fontSize: width / 6 < 52 ? 11 : 13
                current: screen.storage.limitIndex
                onChosen: i => screen.storage.chooseLimit(i)
                Accessible.name: "Limit"
            }
        }
    }

    SettingsSection {
        ActionCell {
            objectName: "clearCache"
            title: "Clear Streaming Cache"
            centered: true
            color: screen.pal.red
            line: false
            onClicked: screen.storage.askClear()
        }
    }
}
