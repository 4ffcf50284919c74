import QtQuick
import QtQuick.Controls.Material
import Quavora.Components

// A menu entry's background: the ink, at the style's entry size.
Ink {
    implicitWidth: 200
    implicitHeight: control.Material.menuItemHeight
}
