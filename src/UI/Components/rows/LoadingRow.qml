import QtQuick
import QtQuick.Controls

// A load under way: a large spinner across the width.
Item {
    implicitWidth: parent ? parent.width : 320
    implicitHeight: busy.implicitHeight + 80
    BusyIndicator {
        id: busy
        anchors.centerIn: parent
        running: visible
    }
}
