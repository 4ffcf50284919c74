import QtQuick
import Quavora.Components
import Quavora.Library
import QuavoraTest

// An album grid with covers, a missing cover, long titles, stem flags and a badge.
Rectangle {
    id: page
    property int columns: 2
    color: Env.palette.bg
    AlbumGrid {
        anchors.fill: parent
        anchors.topMargin: 12
        albums: Fixture.demoAlbums(page.columns, 15)
        badge: Component {
            DownloadedMark { visible: parent && parent.album.index % 4 === 1; color: "white"; size: 18 }
        }
    }
}
