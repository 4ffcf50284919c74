import QtQuick
import Quavora.Components

// What a whole-list screen shows before its list: a spinner while the first load runs, the error row
// (or the not-connected form) when it failed, nothing once a list is there.
Item {
    id: row
    required property ListLoad load
    objectName: "loadStateRow"
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    height: implicitHeight
    Loader {
        id: loader
        width: parent.width
        sourceComponent: row.load.state === ListLoad.Loading ? spinner
                       : row.load.state === ListLoad.Failed ? failure : null
    }
    Component {
        id: spinner
        LoadingRow { objectName: "loadingRow"; width: row.width }
    }
    Component {
        id: failure
        ErrorRow {
            width: row.width
            failure: row.load.error
            onRetry: row.load.retry()
        }
    }
}
