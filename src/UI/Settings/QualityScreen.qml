import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "Stem Quality": what the player and new downloads ask of the stem server; one row ticked.
SettingsPage {
    id: screen
    objectName: "qualityScreen"
    heading: "Stem Quality"
    property QualityModel qualities: QualityModel {}

    SettingsSection {
        footer: "For streaming and new downloads. Opus is made once on the server and kept there; 256 kbps is about an eighth of the FLAC size."
        Repeater {
            model: screen.qualities
            CheckCell {
                required property int index
                required title
                required subtitle
                required checked
                objectName: "quality" + index
                line: index < 3
                onClicked: screen.qualities.choose(index)
            }
        }
    }
}
