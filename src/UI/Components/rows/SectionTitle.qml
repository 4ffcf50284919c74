import QtQuick
import Quavora.Components

// A section's heading in a list: the title, and a text button at the trailing end when `action` is set.
Item {
    id: section
    property string title
    property string action: ""
    signal actionTapped()
    readonly property var pal: Env.palette
    implicitHeight: 22 + heading.implicitHeight + 8
    height: implicitHeight

    Text {
        id: heading
        objectName: "sectionTitle"
        x: 20
        y: 22
        width: parent.width - 20 - 12 - (button.visible ? button.width + 8 : 0)
        text: section.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Typography.title2
        font.weight: Font.Bold
        color: section.pal.label
    }
    Text {
        id: button
        objectName: "seeAll"
        visible: section.action !== ""
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.baseline: heading.baseline
        text: section.action
        textFormat: Text.PlainText
        font.pixelSize: Typography.body
        color: section.pal.accent
        TapHandler { onTapped: section.actionTapped() }
    }
}
