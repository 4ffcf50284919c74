import QtQuick

// One widget at its family's size: the container background and the kind's view inside its margins.
Rectangle {
    id: root
    required property var vm
    readonly property bool accessory: vm.family === "rect" || vm.family === "circular"
    width: vm.width
    height: vm.height
    color: vm.bg
    radius: accessory || vm.kind === "control" ? 0 : 22
    Loader {
        anchors.fill: parent
        anchors.margins: root.accessory || root.vm.kind === "control" ? 0 : 16
        sourceComponent: root.vm.kind === "mixer" ? mixer : root.vm.kind === "mix" ? mix : control
    }
    Component {
        id: mixer
        MixerView { vm: root.vm }
    }
    Component {
        id: mix
        MixView { vm: root.vm }
    }
    Component {
        id: control
        ControlView { vm: root.vm }
    }
}
