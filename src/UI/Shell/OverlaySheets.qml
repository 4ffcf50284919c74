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

    ActionSheet { overlays: sheets.overlays }
    ConfirmDialog { overlays: sheets.overlays }
    PromptDialog { overlays: sheets.overlays }
    CropHost { overlays: sheets.overlays }
    AddToPlaylistHost { overlays: sheets.overlays }
    PhotoPicker { overlays: sheets.overlays }
}
