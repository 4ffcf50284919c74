import QtQuick

// The stem mixer: medium (one row of knobs) and large (header with play, the mix, a grid of knobs).
Item {
    id: view
    required property var vm
    readonly property bool large: vm.family === "large"

    Empty {
        anchors.fill: parent
        vm: view.vm
        visible: view.vm.showEmpty
    }
    Column {
        visible: !view.vm.showEmpty
        anchors.fill: parent
        spacing: view.large ? 14 : 10
        Row {
            id: header
            width: parent.width
            spacing: view.large ? 12 : 8
            Art {
                id: art
                vm: view.vm
                size: view.large ? 56 : 30
                anchors.verticalCenter: parent.verticalCenter
            }
            Titles {
                vm: view.vm
                size: view.large ? 16 : 13
                width: header.width - art.width - trailing.width - 2 * header.spacing
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                id: trailing
                width: view.large ? play.width : (pill.visible ? pill.width + 4 : 4)
                height: view.large ? play.height : pill.height
                anchors.verticalCenter: parent.verticalCenter
                MixPill {
                    id: pill
                    vm: view.vm
                    anchors.right: parent.right
                    visible: !view.large && view.vm.hasStems
                    text: view.vm.mix
                    icon: "chevron.right"
                }
                Rectangle {
                    id: play
                    objectName: "play"
                    visible: view.large
                    width: 40
                    height: 40
                    radius: 20
                    color: view.vm.panel
                    Glyph {
                        vm: view.vm
                        anchors.centerIn: parent
                        symbol: view.vm.playIcon
                        size: 18
                        color: view.vm.primary
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.vm.playPause()
                    }
                }
            }
        }
        Item {
            visible: view.large && view.vm.hasStems
            width: parent.width
            height: visible ? Math.max(mixName.height, bigPill.height) : 0
            Column {
                id: mixName
                anchors.bottom: parent.bottom
                width: parent.width - bigPill.width - 8
                spacing: 1
                Text {
                    text: "Mix"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: view.vm.secondary
                }
                Text {
                    width: parent.width
                    text: view.vm.mix
                    textFormat: Text.PlainText
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: view.vm.primary
                }
            }
            MixPill {
                id: bigPill
                vm: view.vm
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                text: view.vm.next
                icon: "forward.fill"
            }
        }
        KnobGrid {
            vm: view.vm
            visible: view.vm.hasStems
            width: parent.width
        }
        Empty {
            vm: view.vm
            visible: !view.vm.hasStems
            width: parent.width
            height: parent.height - header.height - parent.spacing
        }
    }
}
