import QtQuick
import Quavora.Components

// The frame of every settings row: the grouped row background and a separator inset past the icon.
ThemedRow {
    id: row
    grouped: true
    width: parent ? parent.width : 0
    implicitHeight: 48
    height: implicitHeight
    inset: 16
}
