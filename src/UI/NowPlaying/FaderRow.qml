import QtQuick
import QtQuick.Layouts
import Quavora.Components
import Quavora.NowPlaying

// One fader line: dot, label, percent, the fader and what follows it, on one line or stacked.
Item {
    id: row
    property color dot: "transparent"
    property bool hasDot: true
    property string label
    property int percent: 0
    property bool dim: false
    property bool stacked: false
    property Component fader
    property Component trailing
    readonly property var pal: Env.palette

    Component {
        id: dotC
        Rectangle {
            visible: row.hasDot
            width: 8; height: 8; radius: 4
            color: row.dot
        }
    }
    Component {
        id: percentC
        Text {
            objectName: "percent"
            text: row.percent + "%"
            font.family: Typography.digits
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            font.pixelSize: Typography.caption
            color: row.pal.label2
        }
    }

    // Single line: name block 70, percent block 36, the fader, the trailing view.
    RowLayout {
        visible: !row.stacked
        anchors.fill: parent
        spacing: 8
        Row {
            Layout.preferredWidth: 70
            Layout.maximumWidth: 70
            Layout.alignment: Qt.AlignVCenter
            spacing: 6
            clip: true
            Loader { sourceComponent: dotC; anchors.verticalCenter: parent.verticalCenter; active: row.hasDot }
            Text {
                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                width: 70 - (row.hasDot ? 14 : 0)
                text: row.label
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(Typography.subheadline * 0.8)
                elide: Text.ElideRight
                color: row.dim ? row.pal.label2 : row.pal.label
            }
        }
        Loader {
            Layout.preferredWidth: 36
            Layout.alignment: Qt.AlignVCenter
            active: !row.stacked
            sourceComponent: percentC
        }
        Loader {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            active: !row.stacked
            sourceComponent: row.fader
        }
        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: !row.stacked && row.trailing !== null
            sourceComponent: row.trailing
        }
    }

    // Stacked: a header line (dot, label, percent), then the fader and the trailing view.
    Column {
        visible: row.stacked
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Row {
            height: 18
            spacing: 6
            Loader { sourceComponent: dotC; anchors.verticalCenter: parent.verticalCenter; active: row.hasDot }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                font.weight: Font.DemiBold
                color: row.dim ? row.pal.label2 : row.pal.label
            }
            Loader { sourceComponent: percentC; anchors.verticalCenter: parent.verticalCenter; active: row.stacked }
        }
        RowLayout {
            width: parent.width
            spacing: 8
            Loader {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                active: row.stacked
                sourceComponent: row.fader
            }
            Loader {
                Layout.alignment: Qt.AlignVCenter
                active: row.stacked && row.trailing !== null
                sourceComponent: row.trailing
            }
        }
    }
}
