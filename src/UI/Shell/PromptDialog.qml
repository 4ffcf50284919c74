import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quavora.Components

// The prompt: a text field that opens with the request's initial text; the accepting button is off
// while the text is blank.
Dialog {
    id: dialog
    required property Overlays overlays
    readonly property var pal: Env.palette
    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.accent: pal.accent
    readonly property var request: overlays.prompt
    readonly property bool wanted: request.active
    // Keys typed before the prompt showed, while the sheet that asked for it went.
    property Item typedAhead: null
    objectName: "promptDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(320, parent ? parent.width - 40 : 320)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true                    // Escape reaches it
    // Typing goes into the name from the moment the prompt shows, not after it has grown in: Qt gives a
    // popup its focus only when the opening transition ends, and keys before that went elsewhere.
    onVisibleChanged: {
        if (!visible)
            return
        if (typedAhead)
            field.insert(field.length, typedAhead.take())
        field.forceActiveFocus()
    }
    RequestFollow { popup: dialog; wanted: dialog.wanted; onDismissed: dialog.overlays.dismissPrompt() }
    // Enter accepts as the button does, and only when it would.
    function acceptTyped() {
        if (overlays.promptAcceptable(field.text))
            overlays.acceptPrompt(field.text)
    }
    onRequestChanged: field.text = request.active ? request.initial : ""
    Component.onCompleted: field.text = request.active ? request.initial : ""
    // Closed by a tap outside, Esc or a swipe: the request goes; a cleared one needs nothing.

    // Our own card: the style's is drawn through a shader effect, which the software renderer skips.
    background: Rectangle { color: dialog.pal.cell; radius: 14 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    header: Label {
        padding: 20
        bottomPadding: 0
        text: dialog.request.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Typography.body
        font.weight: Font.DemiBold
        color: dialog.pal.label
    }
    contentItem: Column {
        spacing: 8
        Label {
            width: parent.width
            visible: dialog.request.hasMessage
            text: dialog.request.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.subheadline
            color: dialog.pal.label2
        }
        TextField {
            id: field
            objectName: "promptField"
            width: parent.width
            placeholderText: dialog.request.placeholder
            inputMethodHints: Qt.ImhNoPredictiveText
            selectByMouse: true
            focus: true
            Keys.onEnterPressed: (event) => { event.accepted = true; dialog.acceptTyped() }
            Keys.onReturnPressed: (event) => { event.accepted = true; dialog.acceptTyped() }
        }
    }
    footer: RowLayout {
        spacing: 0
        DialogButton {
            objectName: "promptCancel"
            Layout.fillWidth: true
            label: "Cancel"
            color: dialog.Material.accent
            onTapped: dialog.close()
        }
        DialogButton {
            id: accept
            objectName: "promptButton"
            Layout.fillWidth: true
            label: dialog.request.button
            bold: true
            enabled: dialog.overlays.promptAcceptable(field.text)
            color: dialog.Material.accent
            onTapped: dialog.overlays.acceptPrompt(field.text)
        }
    }
}
