import QtQuick
import Quavora.SearchRadioDownloads
import QuavoraTest

// The station sheet for a new station: empty fields, Save off.
WebRadioScreen {
    id: screen
    // Once the screen is in its window, where the sheet opens.
    Timer { interval: 50; running: true; onTriggered: screen.stations.add() }
}
