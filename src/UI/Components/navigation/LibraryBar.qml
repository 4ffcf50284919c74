import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components

// A library screen's bar: the back arrow when the screen was pushed, its title (large, or inline for a
// detail page) and the trailing tools.
Item {
    id: bar
    property string title
    property bool canGoBack: false
    // A list screen keeps its large title wherever it stands in the stack; detail pages ask for inline.
    property bool large: true
    default property alias tools: trailing.data
    // Content lies scrolled under the bar: the bar takes its own ground and a hairline, so a line of
    // text cut at its edge no longer seems to run into the title.
    property bool scrolled: false
    readonly property var pal: Env.palette
    implicitHeight: 56

    Rectangle {
        objectName: "barGround"
        visible: bar.scrolled
        anchors.fill: parent
        color: bar.pal.dark ? bar.pal.cell : bar.pal.groupedBg
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: bar.pal.separator
        }
    }

    Item {
        id: back
        objectName: "backButton"
        visible: bar.canGoBack
        x: 4
        width: visible ? 44 : 0
        height: parent.height
        Icon {
            anchors.centerIn: parent
            name: "chevron.left"
            color: Material.accent
        }
        TapHandler { onTapped: Env.ui.pop() }
    }
    Text {
        objectName: "barTitle"
        anchors.left: back.right
        anchors.leftMargin: bar.canGoBack ? 4 : 20
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: bar.large ? Typography.title2 : Typography.body
        font.weight: Font.Bold
        color: bar.pal.label
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
