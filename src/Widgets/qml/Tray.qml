import QtQuick
import Qt.labs.platform

// The change-mix control in the system tray: the sliders glyph, the value in its tip and menu; a click
// changes the mix.
SystemTrayIcon {
    id: tray
    required property var vm
    visible: true
    icon.source: "image://widget/glyph/slider.vertical.3"
    tooltip: "Change Mix: " + vm.controlValue
    menu: Menu {
        MenuItem {
            text: tray.vm.controlValue
            enabled: false
        }
        MenuItem {
            text: "Change Mix"
            onTriggered: tray.vm.cycle()
        }
    }
    onActivated: reason => {
        if (reason === SystemTrayIcon.Trigger)
            tray.vm.cycle();
    }
}
