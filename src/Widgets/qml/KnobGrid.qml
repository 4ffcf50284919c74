import QtQuick

// One cell per stem, in the snapshot's order; columns and knob size from the view model.
Grid {
    id: grid
    required property var vm
    columns: vm.columns
    columnSpacing: 6
    rowSpacing: 12
    readonly property real cellWidth: Math.floor((width - (columns - 1) * columnSpacing) / columns)
    horizontalItemAlignment: Grid.AlignHCenter
    Repeater {
        model: grid.vm.stems
        delegate: KnobCell {
            vm: grid.vm
            cellWidth: grid.cellWidth
        }
    }
}
