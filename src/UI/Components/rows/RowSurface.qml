import QtQuick

// The ground of a list row: one rectangle under all of it, all but transparent unless given a colour.
// The software renderer repaints what moves as the union of the moved parts and clips every part to
// that union; the small parts of a row (art, two lines, a badge, a glyph) make it a region of many
// pieces, which costs more than all the drawing. A row covered by one node moves as one rectangle.
// Given the opaque colour the list lies on, the row also hides that ground, which then is not painted.
Rectangle {
    // Alpha 1 of 255: a node that draws, with no colour the eye can see on any background.
    readonly property color clear: Qt.rgba(0.5, 0.5, 0.5, 1 / 255)
    anchors.fill: parent
    color: clear
}
