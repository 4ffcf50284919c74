import QtQuick

// Every widget side by side, each under its name.
Rectangle {
    id: gallery
    required property var models
    property bool dark: models.length > 0 && models[0].dark
    color: dark ? "#000000" : "#D9D9DE"
    width: 780
    height: flow.height + 32
    Flow {
        id: flow
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16
        Repeater {
            model: gallery.models
            delegate: Column {
                required property var modelData
                spacing: 6
                WidgetView { vm: modelData }
                Text {
                    text: modelData.kind + " · " + modelData.family
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: gallery.dark ? "#AAAAAA" : "#555555"
                }
            }
        }
    }
}
