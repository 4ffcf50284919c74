import QtQuick
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The stem editor with two own presets, a locked built-in and a hidden one; `sheet` opens one of
// the own presets with drums soloed.
Item {
    id: page
    property bool sheet: false
    Component.onCompleted: {
        App.settings.presets = JSON.stringify([
            { name: "Late Night", mix: { vocals: { level: 0.5, muted: false, solo: false } } },
            { name: "Practice", mix: { drums: { level: 0.8, muted: true, solo: false } } }])
        App.settings.lockedPreset = "b:Karaoke"
        App.settings.hiddenPresets = "b:No Bass"
        App.settings.acapella = true
        if (sheet)
            opener.start()
    }
    // The sheet opens once the window is up, as after a tap.
    Timer {
        id: opener
        interval: 100
        onTriggered: {
            screen.editor.open(0)
            screen.editor.sheet.toggleSolo(1)
            screen.editor.sheet.setLevel(0, 0.55)
        }
    }
    StemEditorScreen {
        id: screen
        anchors.fill: parent
    }
}
