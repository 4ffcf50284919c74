import QtQuick
import Quavora.Components

// Opens a FilePicker with the given settings, loading it the first time; `picked` passes its choice on.
Loader {
    id: loader
    signal picked(url file)
    function pick(settings) {
        if (!item)
            setSource("FilePicker.qml", settings)
        else
            for (const key in settings)
                item[key] = settings[key]
        if (item)
            item.open()
    }
    Connections {
        target: loader.item
        function onPicked(file) { loader.picked(file) }
    }
}
