import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "Library Layout": the order of the start page's sections (and which show), of its stations and of its
// browse rows. Every drag and switch is stored at once; the start page follows.
SettingsPage {
    id: screen
    objectName: "libraryLayoutScreen"
    heading: "Library Layout"
    property LibraryLayoutModel layout: LibraryLayoutModel {}

    SettingsSection {
        header: "Sections"
        footer: "Drag to reorder. Switch a section off to hide it from Library."
        LayoutList {
            objectName: "sectionRows"
            rows: screen.layout.sections
            kind: LibraryLayoutModel.Sections
            layout: screen.layout
            switches: true
        }
    }
    SettingsSection {
        header: "Stations"
        LayoutList {
            objectName: "stationRows"
            rows: screen.layout.stations
            kind: LibraryLayoutModel.Stations
            layout: screen.layout
        }
    }
    SettingsSection {
        header: "Browse"
        LayoutList {
            objectName: "browseRows"
            rows: screen.layout.browse
            kind: LibraryLayoutModel.Browse
            layout: screen.layout
        }
    }
}
