import QtQuick
import Quavora.Components

// A list row's title and second line, painted as one image; read out as one text, as the two text
// items it stands for were.
RowLinesItem {
    readonly property var pal: Env.palette
    height: implicitHeight
    titleColor: pal.label
    subtitleColor: pal.label2
    Accessible.role: Accessible.StaticText
    Accessible.name: subtitle.length > 0 ? title + ", " + subtitle : title
}
