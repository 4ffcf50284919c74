import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import Quavora.Components

// A photo moved and magnified under a fixed square, cropped into a square JPEG cover; always dark.
Rectangle {
    id: cropper
    property alias image: model.image
    property alias model: model
    signal finished(var jpeg)
    signal cancelled()
    color: "black"
    Material.theme: Material.Dark

    CropModel {
        id: model
        objectName: "cropModel"
        settings: App.settings
        onFinished: (jpeg) => cropper.finished(jpeg)
        onCancelled: cropper.cancelled()
    }

    // Title row: Cancel, the title, Apply (a spinner while rendering).
    Item {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        DialogButton {
            objectName: "cropCancel"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            label: "Cancel"
            color: "white"
            onTapped: model.cancel()
        }
        Label {
            anchors.centerIn: parent
            text: "Crop Cover"
            color: "white"
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
        }
        DialogButton {
            objectName: "cropApply"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            label: "Apply"
            bold: true
            color: "white"
            visible: !model.saving
            onTapped: model.apply()
        }
        BusyIndicator {
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            width: 32; height: 32
            running: model.saving
            visible: running
        }
    }

    Item {
        id: area
        objectName: "cropArea"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: controls.top }
        clip: true
        readonly property real side: Math.max(Math.min(width, height) - 32, 1)
        onSideChanged: model.side = side
        Component.onCompleted: model.side = side

        CropPhoto {
            objectName: "cropPhoto"
            image: model.image
            width: model.shownWidth
            height: model.shownHeight
            x: (area.width - width) / 2 + model.offsetX
            y: (area.height - height) / 2 + model.offsetY
            // Only Reset eases back; gestures follow the finger.
            Behavior on width { enabled: settle.running; SpringAnimation { spring: 5; damping: 0.85; epsilon: 0.5 } }
            Behavior on height { enabled: settle.running; SpringAnimation { spring: 5; damping: 0.85; epsilon: 0.5 } }
            Behavior on x { enabled: settle.running; SpringAnimation { spring: 5; damping: 0.85; epsilon: 0.5 } }
            Behavior on y { enabled: settle.running; SpringAnimation { spring: 5; damping: 0.85; epsilon: 0.5 } }
        }
        Timer { id: settle; interval: 400 }
        // The dimmed frame around the open square, and the square's outline.
        Shape {
            id: mask
            anchors.fill: parent
            readonly property real l: (width - area.side) / 2
            readonly property real t: (height - area.side) / 2
            readonly property real r: l + area.side
            readonly property real b: t + area.side
            ShapePath {
                fillRule: ShapePath.OddEvenFill
                fillColor: Qt.rgba(0, 0, 0, 0.55)
                strokeWidth: -1
                startX: 0; startY: 0
                PathLine { x: area.width; y: 0 }
                PathLine { x: area.width; y: area.height }
                PathLine { x: 0; y: area.height }
                PathLine { x: 0; y: 0 }
                PathMove { x: mask.l; y: mask.t }
                PathLine { x: mask.r; y: mask.t }
                PathLine { x: mask.r; y: mask.b }
                PathLine { x: mask.l; y: mask.b }
                PathLine { x: mask.l; y: mask.t }
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: area.side; height: area.side
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.9)
            border.width: 1
        }
        DragHandler {
            id: drag
            target: null
            onTranslationChanged: if (active) model.drag(translation.x, translation.y)
            onActiveChanged: if (!active) model.endDrag()
        }
        PinchHandler {
            target: null
            onActiveScaleChanged: if (active) model.pinch(activeScale)
            onActiveChanged: if (!active) model.endPinch()
        }
        // A mouse zooms with Ctrl and the wheel.
        WheelHandler {
            acceptedModifiers: Qt.ControlModifier
            target: null
            onWheel: (event) => model.zoomBy(Math.pow(1.0015, event.angleDelta.y))
        }
    }

    ColumnLayout {
        id: controls
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        anchors { leftMargin: 24; rightMargin: 24; bottomMargin: 20 }
        spacing: 14
        Item { Layout.preferredHeight: 12 - controls.spacing }
        RowLayout {
            spacing: 12
            Icon { name: "minus.magnifyingglass"; color: Qt.rgba(1, 1, 1, 0.6); size: 20 }
            Slider {
                id: slider
                handle: SliderKnob { control: slider }
                objectName: "cropZoom"
                Layout.fillWidth: true
                from: 1; to: model.maxZoom
                value: model.zoom
                onMoved: model.zoom = value
            }
            Icon { name: "plus.magnifyingglass"; color: Qt.rgba(1, 1, 1, 0.6); size: 20 }
        }
        TabBar {
            objectName: "cropSize"
            Layout.fillWidth: true
            Material.background: "transparent"
            currentIndex: model.sizes.findIndex(s => s.px === model.outSize)
            Repeater {
                model: cropper.model.sizes
                TabButton {
                    id: sizeTab
                    required property var modelData
                    background: Ink { control: sizeTab }
                    text: modelData.label
                    font.capitalization: Font.MixedCase
                    onClicked: cropper.model.outSize = modelData.px
                }
            }
        }
        Label {
            objectName: "cropCaption"
            Layout.alignment: Qt.AlignHCenter
            text: model.sizeCaption
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: Typography.caption
            font.family: Typography.digits
        }
        DialogButton {
            objectName: "cropReset"
            Layout.alignment: Qt.AlignHCenter
            implicitHeight: 36
            label: "Reset"
            color: Material.accentColor
            onTapped: { settle.restart(); model.reset() }
        }
    }
}
