// Clicks each control inside a row, cell or card with real mouse events, one at a time on a row as the
// screen shows it, and checks that the control's own click ran (a field took the focus) and nothing else
// of the row did; a control that runs nothing (a drag handle) only keeps the click from the row. `rowOf()` gives the row as it is now (a click may have changed it), `after(i, name)`
// puts things back after the control at `i` ran. Returns the names of the controls it clicked.
function clickEachControl(test, probe, rowOf, after) {
    const first = probe.controls(rowOf())
    test.verify(first.length > 0, "no control inside " + probe.describe(rowOf()))
    const names = []
    for (let i = 0; i < first.length; ++i) {
        const row = rowOf()
        const controls = probe.controls(row)
        test.compare(controls.length, first.length, "the controls of " + probe.describe(row))
        const control = controls[i]
        const name = probe.describe(control)
        probe.watch(row)
        // Apart from the click before, which would make it a double click.
        test.wait(Qt.styleHints.mouseDoubleClickInterval + 1)
        test.mouseClick(control)
        if (probe.isField(control))
            test.verify(control.activeFocus, name + " took no focus")
        else if (probe.runs(control))
            test.verify(probe.ranInside(control) > 0, name + " ran nothing")
        test.compare(probe.ranOutside(control).join(", "), "", "a click on " + name + " also ran")
        probe.watch(null)
        names.push(name)
        if (after)
            after(i, name)
    }
    return names
}
