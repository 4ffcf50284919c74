import QtQuick
import Quavora

// One stem playlist in a list: as a server playlist's row, always badged "STEMS".
PlaylistRow {
    badge: "STEMS"
    placeholder: "slider.horizontal.3"
}
