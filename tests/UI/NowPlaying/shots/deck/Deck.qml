import QtQuick
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The deck over the fake player: a queue of `count` songs with `index` current, on `page`, with the
// lyrics `lyrics` and the song playing from `source` stems.
Rectangle {
    id: page
    property int deckPage: 0
    property int count: 20
    property int index: 2
    property string lyrics: "none"
    property int positionMs: 0
    property int repeat: 0
    property bool shuffle: false
    property string source: "Stems"
    property int vocals: 2
    color: Env.palette.bg
    Component.onCompleted: {
        Fixture.setLyrics(lyrics)
        Fixture.store("karaokeVocals", vocals)
        Fixture.setSong(source, source === "Stems" ? ["vocals", "drums", "bass", "other"] : ["mix"])
        Fixture.setQueue(count, index)
        Fixture.setNowPlaying({ positionMs: positionMs, durationMs: 215000, repeat: repeat, shuffle: shuffle,
                                playing: true })
        for (let i = 1; i <= count; ++i)
            Fixture.putArt("q" + i, Qt.hsla((i * 0.13) % 1, 0.45, 0.5, 1), "cached")
        show()
    }
    // The window's navigation state arrives once the scene is in its window.
    readonly property Ui ui: Env.ui
    onUiChanged: show()
    function show() {
        if (!ui || deck.active)
            return
        ui.showDeckPage(deckPage)
        deck.active = true
    }
    Loader {
        id: deck
        active: false
        anchors.fill: parent
        sourceComponent: NowPlayingDeck {}
    }
}
