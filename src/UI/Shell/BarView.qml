import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Shell

// The tab bar: every tap, a repeated one too, goes to the bar model, which decides the selection.
TabBar {
    id: barView
    required property BarModel bar
    readonly property var pal: Env.palette
    objectName: "tabBar"
    position: TabBar.Footer
    implicitHeight: 56
    currentIndex: bar.currentIndex

    background: Rectangle {
        color: barView.pal.dark ? barView.pal.cell : barView.pal.groupedBg
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: barView.pal.separator
        }
    }

    Repeater {
        model: barView.bar
        delegate: TabButton {
            id: item
            required property int index
            required property string title
            required property var model      // `icon` is a button's own
            required property bool selected
            objectName: "barItem" + index
            height: barView.height
            padding: 0   // the style's padding would cut the label off
            background: Ink { control: item }
            readonly property color tint: selected ? barView.Material.accent : barView.pal.label2
            contentItem: Column {
                spacing: 2
                topPadding: 7
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: item.model.icon
                    size: 24
                    color: item.tint
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, item.width - 4)
                    text: item.title
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption - 1
                    font.weight: Font.Medium
                    color: item.tint
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                }
            }
            onClicked: {
                barView.bar.choose(index)
                // A click checks the button itself; the model has the last word.
                barView.currentIndex = Qt.binding(() => barView.bar.currentIndex)
            }
        }
    }
}
