import QtQuick
import QtQuick.Controls
import Quavora.Components

// A section header, as written (never upper-cased).
Label {
    readonly property var pal: Env.palette
    textFormat: Text.PlainText
    font.pixelSize: Typography.subheadline
    font.weight: Font.DemiBold
    color: pal.label2
    leftPadding: 16
    rightPadding: 16
    bottomPadding: 6
    wrapMode: Text.Wrap
}
