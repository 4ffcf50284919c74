import QtQuick
import Quavora.Components

// Laid under a sheet's or a cover's content, it takes every press there with a grab of its own, so the
// page beneath, whose rows watch the same press, never acts on it. The controls above still take
// theirs, and a list's rows (which only watch theirs, so the list can scroll) still run on a click.
Item {
    anchors.fill: parent
    ControlTap {}
}
