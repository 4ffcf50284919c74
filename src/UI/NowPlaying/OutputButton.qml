import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.NowPlaying

// The audio output picker: a menu of the sound server's outputs with the one in use checked. Drawn in
// `active` while sound goes somewhere other than the machine's own speakers.
Item {
    id: button
    property color tint: Env.palette.label
    property color active: Env.palette.accent
    property real size: 22
    readonly property OutputMenuModel outputs: OutputMenuModel {}
    implicitWidth: 36
    implicitHeight: 36

    Icon {
        objectName: "outputIcon"
        anchors.centerIn: parent
        name: "hifispeaker.fill"
        size: button.size
        color: button.outputs.external ? button.active : button.tint
    }
    TapHandler { onTapped: menu.popup(0, button.height) }

    PaletteMenu {
        id: menu
        objectName: "outputMenu"
        cardWidth: 260
        Instantiator {
            model: button.outputs
            delegate: PlainMenuItem {
                required property int index
                required property string name
                required checked                // the role sets the item's own check
                checkable: true
                label: name
                onTriggered: button.outputs.choose(index)
            }
            onObjectAdded: (i, o) => menu.insertItem(i, o)
            onObjectRemoved: (i, o) => menu.removeItem(o)
        }
    }
}
