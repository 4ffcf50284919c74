import QtQuick
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The mixer panel with a preset chip's long-press menu open.
Rectangle {
    id: page
    property string chip: "chip_b:Karaoke"
    color: Env.palette.bg
    Component.onCompleted: Fixture.setSong("Stems", ["vocals", "drums", "bass", "other"], "", "", [0.4, 0.3, 0.2, 0.1])
    function find(from, name) {
        if (!from)
            return null
        if (from.objectName === name)
            return from
        for (let i = 0; i < from.children.length; ++i) {
            const found = find(from.children[i], name)
            if (found)
                return found
        }
        return null
    }
    MixerPanel {
        id: panel
        anchors.fill: parent
        anchors.topMargin: 12
    }
    Timer {
        interval: 200
        running: true
        onTriggered: {
            const c = page.find(panel, page.chip)
            if (c)
                c.menuRequested(c.width / 2, c.height / 2)
        }
    }
}
