import QtQuick
import Quavora.Components
import Quavora.Playlists

// A playlist page's head: the cover, the title, the summary line and, outside editing, Play and
// Shuffle.
Column {
    id: head
    property string thumb
    property string placeholder: "music.note.list"
    property string title
    property string summary
    property bool showPlay: true
    signal play()
    signal shuffle()
    readonly property var pal: Env.palette
    Item { width: 1; height: 8 }
    Artwork {
        objectName: "playlistCover"
        anchors.horizontalCenter: parent.horizontalCenter
        thumb: head.thumb
        size: 230
        corner: 10
        placeholder: head.placeholder
    }
    Item { width: 1; height: 14 }
    Text {
        objectName: "pageTitle"
        x: 32
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        text: head.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 2
        font.pixelSize: Typography.title2
        font.weight: Font.Bold
        color: head.pal.label
    }
    Text {
        objectName: "pageSummary"
        // Keeps its line while empty, so the head does not grow under a list already laid out.
        x: 32
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        text: head.summary
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Typography.subheadline
        color: head.pal.label2
    }
    Item { width: 1; height: head.showPlay ? 14 : 0 }
    PlayShuffle {
        visible: head.showPlay
        width: parent.width
        height: visible ? implicitHeight : 0
        onPlay: head.play()
        onShuffle: head.shuffle()
    }
    Item { width: 1; height: 16 }
}
