import QtQuick
import Quavora.Components
import Quavora.Shell

// The sheets and dialogs of one overlay level, made on the level's first request.
Item {
    id: sheets
    // Kept once known: a level's sheets leave the window before they go (its cover closing), and Env then
    // reads no presenter, which every sheet's bindings would read from null.
    property Overlays overlays: null
    Binding on overlays {
        when: sheets.Env.overlays !== null
        value: sheets.Env.overlays
        restoreMode: Binding.RestoreNone
    }

    // Keys typed while one sheet gives way to the next (a prompt asked for by a sheet's entry follows it
    // 450 ms later) are kept for the next one's field: a name typed at once lands whole.
    Item {
        id: typedAhead
        objectName: "typedAhead"
        property string text: ""
        readonly property bool waiting: sheets.overlays !== null && sheets.overlays.pending
        onWaitingChanged: {
            if (waiting) {
                text = ""
                forceActiveFocus()
            }
        }
        Keys.onPressed: (event) => {
            if (waiting && event.text.length > 0 && event.text >= " ") {
                text += event.text
                event.accepted = true
            }
        }
        // The sheet that gives way hands the focus back to the page as its exit ends.
        function retake() { if (waiting) forceActiveFocus() }
        // What was typed ahead, once: the next field takes it.
        function take() {
            const t = text
            text = ""
            return t
        }
    }

    ActionSheet { overlays: sheets.overlays; onClosed: typedAhead.retake() }
    ConfirmDialog { overlays: sheets.overlays; onClosed: typedAhead.retake() }
    PromptDialog { overlays: sheets.overlays; typedAhead: typedAhead; onClosed: typedAhead.retake() }
    CropHost { overlays: sheets.overlays }
    AddToPlaylistHost { overlays: sheets.overlays }
    PhotoPicker { overlays: sheets.overlays }
}
