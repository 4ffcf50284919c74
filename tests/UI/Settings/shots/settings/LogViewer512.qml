import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings
import QuavoraTest

// The log viewer over half a megabyte of log, scrolled to its end.
Page {
    background: Rectangle { color: Env.palette.groupedBg }
    DiagnosticsModel { id: diagnostics }
    LogViewer { id: viewer; diagnostics: diagnostics }
    Component.onCompleted: Fixture.fillLog(512 * 1024)
    Timer { running: true; interval: 50; onTriggered: viewer.open() }
}
