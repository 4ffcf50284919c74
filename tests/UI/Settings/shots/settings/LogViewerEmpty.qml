import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings
import QuavoraTest

// The log viewer with nothing logged.
Page {
    background: Rectangle { color: Env.palette.groupedBg }
    DiagnosticsModel { id: diagnostics }
    LogViewer { id: viewer; diagnostics: diagnostics }
    Timer { running: true; interval: 50; onTriggered: viewer.open() }
}
