import QtQuick
import QtQuick.Controls
import Quavora.Components

// A section footer.
Label {
    readonly property var pal: Env.palette
    textFormat: Text.PlainText
    font.pixelSize: 13
    color: pal.label2
    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    wrapMode: Text.Wrap
}
