import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings
import QuavoraTest

// The backup rows after choosing a folder as the file to import.
Page {
    background: Rectangle { color: Env.palette.groupedBg }
    SettingsSection {
        y: 24
        width: parent.width
        header: "On this computer"
        BackupCells { id: cells; line: false }
    }
    // Once the page is in its window, where the alert opens.
    Timer { running: true; interval: 50; onTriggered: cells.backup.importFrom(Fixture.dir) }
}
