import QtQuick

// The mix widget: small (stem bars, the mix, a pill for the next), rectangular and circular accessories.
Item {
    id: view
    required property var vm

    // Small.
    Empty {
        anchors.fill: parent
        vm: view.vm
        visible: view.vm.family === "small" && view.vm.showEmpty
    }
    Column {
        visible: view.vm.family === "small" && !view.vm.showEmpty
        anchors.fill: parent
        Row {
            objectName: "bars"
            height: 34
            spacing: 4
            Repeater {
                model: view.vm.stems
                delegate: Item {
                    required property real level
                    required property bool silent
                    required property color stemColor
                    width: 9
                    height: 34
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: Math.max(4, parent.height * level)
                        radius: width / 2
                        color: silent ? view.vm.well : stemColor
                    }
                }
            }
        }
        Item { width: 1; height: Math.max(6, (view.height - 34 - mixLabel.height - mixName.height - pill.height) / 2) }
        Text {
            id: mixLabel
            text: "Mix"
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: view.vm.secondary
        }
        Text {
            id: mixName
            width: view.width
            text: view.vm.mix
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Bold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
            color: view.vm.primary
        }
        Item { width: 1; height: Math.max(6, (view.height - 34 - mixLabel.height - mixName.height - pill.height) / 2) }
        MixPill {
            id: pill
            vm: view.vm
            text: view.vm.next
            icon: "forward.fill"
        }
    }

    // Accessory circular.
    Rectangle {
        objectName: "circular"
        visible: view.vm.family === "circular"
        anchors.fill: parent
        radius: width / 2
        color: view.vm.panel
        Column {
            anchors.centerIn: parent
            width: parent.width - 12
            spacing: 1
            Glyph {
                vm: view.vm
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "slider.vertical.3"
                size: 17
                color: view.vm.primary
            }
            Text {
                visible: view.vm.hasStems
                width: parent.width
                text: view.vm.mix
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 9
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
                elide: Text.ElideRight
                maximumLineCount: 1
                color: view.vm.primary
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: view.vm.cycle()
        }
    }

    // Accessory rectangular.
    Item {
        objectName: "rect"
        visible: view.vm.family === "rect"
        anchors.fill: parent
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 6
            width: parent.width - 6
            spacing: 8
            Glyph {
                vm: view.vm
                symbol: "slider.vertical.3"
                size: 20
                color: view.vm.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: view.vm.rectLine1
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: view.vm.primary
                }
                Text {
                    width: parent.width
                    text: view.vm.rectLine2
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: view.vm.secondary
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: view.vm.cycle()
        }
    }
}
