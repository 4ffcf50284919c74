import QtQuick
import Quavora.Components
import Quavora.Shell

// The sheets and dialogs of one overlay level, made on the level's first request.
Item {
    id: sheets
    readonly property Overlays overlays: Env.overlays

    ActionSheet { overlays: sheets.overlays }
    ConfirmDialog { overlays: sheets.overlays }
    PromptDialog { overlays: sheets.overlays }
    CropHost { overlays: sheets.overlays }
    AddToPlaylistHost { overlays: sheets.overlays }
    PhotoPicker { overlays: sheets.overlays }
}
