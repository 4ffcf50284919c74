import QtQuick
import Quavora
import QuavoraTest

// The station sheet for a new station: empty fields, Save off.
WebRadioScreen {
    Component.onCompleted: stations.add()
}
