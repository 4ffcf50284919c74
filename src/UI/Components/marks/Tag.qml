import QtQuick
import Quavora.Components

// An outlined badge that keeps its whole text; the outline always takes the text's colour.
TagItem {
    id: tag
    property var color: null               // null: the palette's label2
    ink: tag.color ? tag.color : Env.palette.label2
    width: implicitWidth
    height: implicitHeight
}
