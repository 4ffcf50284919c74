import QtQuick
import Quavora.Components
import Quavora.Playlists

// One stem playlist in a list: as a server playlist's row, always badged "STEMS".
PlaylistRow {
    badge: "STEMS"
    placeholder: "slider.horizontal.3"
}
