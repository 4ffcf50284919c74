import QtQuick
import Quavora.Components

// A row that opens another page: its route is pushed on the tab's stack.
ValueCell {
    id: cell
    property var route: undefined
    chevron: true
    TapHandler {
        onTapped: if (cell.route !== undefined) cell.Env.ui.push(cell.route)
    }
}
