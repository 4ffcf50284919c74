import QtQuick

// The tap of a control that sits in a clickable row, cell or card (a switch, button, stepper, minus):
// the control takes the press, so the row never acts on the same click. A plain TapHandler only watches
// the press, and Qt 6.4 then runs the row's handler too. A drag that starts on the control still
// scrolls the list around it.
TapHandler {
    gesturePolicy: TapHandler.ReleaseWithinBounds
}
