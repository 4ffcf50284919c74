import QtQuick
import QtQuick.Controls
import Quavora.Components

// A settings page: the inline title (with a back button below the tab's root) over an inset-grouped
// list of sections on the grouped background.
Page {
    id: page
    property var route: undefined
    property string name: ""
    // The route for people ("Server · new-plex"), as every pushed page gives it.
    readonly property string detail: route !== undefined ? route.label : ""
    property string heading: ""
    default property alias sections: column.data
    // Buttons at the trailing end of the title bar.
    property alias actions: actionRow.data
    readonly property Ui ui: Env.ui
    readonly property var pal: Env.palette
    readonly property bool canGoBack: StackView.view !== null && StackView.index > 0
    readonly property real room: StackView.view ? StackView.view.room : 0
    readonly property bool active: StackView.status === StackView.Active

    // A route for a row, once the window's navigation state is known.
    function to(kind, texts) { return ui ? ui.route(kind, texts) : undefined }

    background: Rectangle { color: page.pal.groupedBg }

    header: Rectangle {
        implicitHeight: 52
        color: page.pal.groupedBg
        Item {
            visible: page.canGoBack
            objectName: "backButton"
            width: 44
            height: parent.height
            x: 4
            Icon {
                anchors.centerIn: parent
                name: "chevron.left"
                color: page.pal.accent
            }
            TapHandler { onTapped: page.ui.pop() }
        }
        Label {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 120)
            text: page.heading
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: page.pal.label
            elide: Text.ElideRight
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 8
            height: parent.height
        }
    }

    // Back from a sub-page the list stands where it was left, so the next click lands on the row the
    // listener sees under the pointer.
    property real keptY: 0
    StackView.onDeactivating: keptY = flick.contentY
    StackView.onActivating: flick.keep()
    StackView.onActivated: flick.keep()

    Flickable {
        id: flick
        function keep() {
            contentY = Math.max(originY, Math.min(page.keptY, originY + contentHeight - height))
        }
        objectName: "settingsList"
        anchors.fill: parent
        anchors.bottomMargin: page.room
        contentHeight: column.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            y: 8
            width: Math.min(flick.width, 720)
            x: (flick.width - width) / 2
            spacing: 22
        }
    }
}
