import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// The troubleshooting rows: verbose logging, the sound output's dropouts, priority and buffer, the log viewer,
// the log prepared for export (then saved as a copy or shown in its folder), and clearing the log.
Column {
    id: cells
    width: parent ? parent.width : 0
    property DiagnosticsModel diagnostics: DiagnosticsModel {}
    readonly property var pal: Env.palette

    ToggleCell {
        objectName: "verboseCell"
        title: "Verbose Logging"; icon: "ladybug.fill"; iconBg: "#FF9500"
        checked: cells.diagnostics.verbose
        onToggled: on => cells.diagnostics.verbose = on
    }
    ValueCell {
        objectName: "dropoutsCell"
        title: "Output Dropouts"
        value: cells.diagnostics.dropouts
    }
    ValueCell {
        objectName: "realtimeCell"
        title: "Real-Time Audio"
        value: cells.diagnostics.realtime
    }
    ValueCell {
        objectName: "bufferCell"
        title: "Output Buffer"
        value: cells.diagnostics.buffer
    }
    ActionCell {
        objectName: "viewLogCell"
        title: "View Log"
        color: cells.pal.label
        onClicked: viewer.open()
    }
    ActionCell {
        objectName: "exportLogCell"
        title: cells.diagnostics.exportTitle
        onClicked: cells.diagnostics.prepared ? exportMenu.popup() : cells.diagnostics.prepare()
        PaletteMenu {
            id: exportMenu
            MenuItem {
                id: saveAs
                objectName: "saveLogAs"
                text: "Save As…"
                background: MenuInk { control: saveAs }
                onTriggered: savePicker.pick({ saving: true, nameFilters: ["Text (*.txt)"], suffix: "txt" })
            }
            MenuItem {
                id: showFolder
                objectName: "showLogFolder"
                text: "Show in Folder"
                background: MenuInk { control: showFolder }
                onTriggered: cells.diagnostics.showInFolder()
            }
        }
    }
    ActionCell {
        objectName: "clearLogCell"
        title: "Clear Log"
        color: cells.pal.red
        line: false
        onClicked: cells.diagnostics.clear()
    }

    Connections {
        target: cells.diagnostics
        function onSaved(ok, error) {
            if (cells.Env.overlays)
                cells.Env.overlays.toast(ok ? "Log Saved" : error, ok ? "checkmark" : "exclamationmark.triangle")
        }
    }
    FileLoader { id: savePicker; onPicked: file => cells.diagnostics.saveAs(file) }
    LogViewer {
        id: viewer
        diagnostics: cells.diagnostics
    }
}
