import QtQuick

// A knob that mutes, its label, and the minus and plus that turn the stem by one step.
Column {
    id: cell
    required property var vm
    required property string name
    required property string label
    required property color stemColor
    required property real sweep
    required property real pointer
    required property int percent
    required property bool silent
    required property bool minusEnabled
    required property bool plusEnabled
    property real cellWidth: 60
    width: cellWidth
    spacing: 4

    Knob {
        id: knob
        objectName: "knob-" + cell.name
        vm: cell.vm
        anchors.horizontalCenter: parent.horizontalCenter
        stemColor: cell.stemColor
        sweep: cell.sweep
        pointer: cell.pointer
        percent: cell.percent
        silent: cell.silent
        MouseArea {
            objectName: "mute-" + cell.name
            anchors.fill: parent
            onClicked: cell.vm.mute(cell.name)
        }
    }
    Text {
        width: cell.width
        text: cell.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 11
        font.weight: Font.DemiBold
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8 // 70 %, then cut
        elide: Text.ElideRight
        maximumLineCount: 1
        color: cell.silent ? cell.vm.secondary : cell.vm.primary
    }
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: nudges.width
        height: nudges.height
        radius: height / 2
        color: cell.vm.panel
        Row {
            id: nudges
            Repeater {
                model: [{ "symbol": "minus", "steps": -1 }, { "symbol": "plus", "steps": 1 }]
                delegate: Row {
                    required property var modelData
                    required property int index
                    Rectangle {
                        visible: index === 1
                        width: 1
                        height: 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(cell.vm.secondary.r, cell.vm.secondary.g, cell.vm.secondary.b, 0.25)
                    }
                    Item {
                        width: 24
                        height: 20
                        readonly property bool on: modelData.steps < 0 ? cell.minusEnabled : cell.plusEnabled
                        opacity: on ? 1 : 0.3
                        Glyph {
                            vm: cell.vm
                            anchors.centerIn: parent
                            symbol: modelData.symbol
                            size: 12
                            font.bold: true
                            color: cell.vm.primary
                        }
                        MouseArea {
                            objectName: modelData.symbol + "-" + cell.name
                            anchors.fill: parent
                            enabled: parent.on
                            onClicked: cell.vm.nudge(cell.name, modelData.steps)
                        }
                    }
                }
            }
        }
    }
}
