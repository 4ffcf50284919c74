import QtQuick
import QtQuick.Controls
import Quavora.Components

// A menu entry whose title is shown as it is: a control's own `text` reads "&" as a mnemonic ("R&B").
MenuItem {
    id: entry
    property string label
    property color tint: Env.palette.label
    background: MenuInk { control: entry }
    readonly property real indicatorRoom: checkable && indicator ? indicator.width + spacing : 0
    // The style centres the check when `text` is empty: it stands at the leading edge, before the label.
    Component.onCompleted: if (indicator) indicator.x = Qt.binding(() => mirrored ? width - indicator.width - rightPadding : leftPadding)
    contentItem: Label {
        leftPadding: entry.mirrored ? 0 : entry.indicatorRoom
        rightPadding: entry.mirrored ? entry.indicatorRoom : 0
        text: entry.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font: entry.font
        color: entry.enabled ? entry.tint : Env.palette.label3
    }
}
