import QtQuick
import Quavora.Components
import Quavora.NowPlaying
import QuavoraTest

// The small pieces side by side: tags, marks, rings, bars, artwork, pill buttons and artist rows. The
// scene puts "/demo/cover" and "/demo/artist" in memory.
Rectangle {
    id: page
    color: Env.palette.bg
    Column {
        x: 16
        y: 16
        width: page.width - 32
        spacing: 14
        Row {
            spacing: 8
            Tag { text: "NO STEMS" }
            Tag { text: "STEMMING" }
            Tag { text: "QUEUED" }
            Tag { text: "FAILED" }
            Tag { text: "5/12 STEMS"; color: Env.palette.accent }
        }
        Row {
            spacing: 12
            DownloadedMark { size: 14 }
            DownloadedMark { size: 22; color: Env.palette.accent }
            ProgressRing { progress: 0; size: 16 }
            ProgressRing { progress: 0.25; size: 16 }
            ProgressRing { progress: 0.6; size: 16 }
            ProgressRing { progress: 1.5; size: 16 }
            ProgressRing { progress: 0.7; size: 28; color: "#3dd6c6" }
            PlayingBars { playing: false }
            PlayingBars { playing: false; color: Env.palette.label }
            PlayingBars { playing: false; width: 28; height: 28 }
            OutputButton { }
        }
        Row {
            spacing: 12
            Artwork { thumb: "/demo/cover"; size: 48; corner: 5 }
            Artwork { thumb: ""; size: 48; corner: 5; placeholder: "music.note" }
            Artwork { thumb: "/demo/cover"; size: 64; corner: 8 }
            Artwork { thumb: ""; size: 64; corner: 8; placeholder: "square.stack" }
            Artwork { thumb: "/demo/artist"; size: 44; circle: true }
            Artwork { thumb: ""; size: 44; circle: true; placeholder: "person.fill" }
        }
        PlayShuffle { width: parent.width + 32; x: -16; height: 50 }
        PillButton { width: 160; height: 50; text: "Download"; icon: "arrow.down.circle" }
        ArtistRow { width: parent.width; title: "An Artist"; thumb: "/demo/artist"; ratingKey: "ar1" }
        ArtistRow { width: parent.width; title: "Someone Without a Picture & Co"; ratingKey: "ar2" }
    }
}
