import QtQuick
import QtQuick.Controls

// Tells a stack page each time it comes on screen: built, back on top after a pop, or its tab
// selected again while it is the tab's top page. A tab switch only hides and shows the stack, so the
// stack's own activation misses the return to a tab.
QtObject {
    id: watch
    required property Item page
    signal shown()

    readonly property Connections activation: Connections {
        target: watch.page.StackView
        function onActivated() { watch.shown() }
    }
    readonly property Connections tabReturn: Connections {
        target: watch.page.StackView.view
        ignoreUnknownSignals: true
        function onTopReshown() {
            if (watch.page.StackView.status === StackView.Active)
                watch.shown()
        }
    }
    Component.onCompleted: shown()
}
